// Golden pictures of tests: a picture drawn by a test is compared pixel for pixel with the
// PNG kept under tests/golden/pictures. A difference writes the new picture and a
// difference picture (differing pixels red) into the test's scratch folder under
// <build>/testtmp, which the failure names.
// Renew on purpose: QV27_RENEW_GOLDEN=1 build/test/test_core --gtest_filter=..., look at
// the pictures, commit them.
#pragma once

#include "host/video/hostVideo.h"
#include "testUtil.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv27test {

inline std::string goldenPicturePath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / "pictures" / (name + ".png"))
        .string();
}

inline bool readGoldenPng(const std::string& path, std::vector<uint8_t>& rgba, uint32_t& w,
                          uint32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    w = image.width;
    h = image.height;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A PNG file's picture as RGBA bytes, with its size.
struct pngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

inline bool readPng(const std::string& path, pngPicture& out) {
    return readGoldenPng(path, out.rgba, out.width, out.height);
}

// Compares a PNG a run wrote with a golden file under tests/golden (by its file name there),
// pixel for pixel.
// With QV27_RENEW_GOLDEN set, the run's PNG replaces the golden file instead.
inline void expectSameAsGoldenFile(const std::string& goldenName, const std::string& path) {
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        const auto golden = std::filesystem::path(__FILE__).parent_path() / "golden" / goldenName;
        std::error_code err;
        std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing,
                                   err);
        ASSERT_FALSE(err) << goldenName << ": " << err.message();
        return;
    }
    pngPicture golden, now;
    ASSERT_TRUE(readPng(
        (std::filesystem::path(__FILE__).parent_path() / "golden" / goldenName).string(), golden))
        << goldenName;
    ASSERT_TRUE(readPng(path, now)) << path;
    ASSERT_EQ(now.width, golden.width) << goldenName;
    ASSERT_EQ(now.height, golden.height) << goldenName;
    size_t differing = 0;
    for (size_t i = 0; i < now.rgba.size(); i++)
        differing += now.rgba[i] != golden.rgba[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "the picture differs from tests/golden/" << goldenName
                             << "; the new one is " << path;
}

// Compares an RGBA picture with the golden one of `name`.
inline void expectGoldenPicture(const std::string& name, const std::vector<uint8_t>& rgba,
                                uint32_t w, uint32_t h) {
    const std::string path = goldenPicturePath(name);
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        ASSERT_TRUE(hostWritePng(path.c_str(), rgba.data(), w, h)) << path;
        return;
    }
    std::vector<uint8_t> golden;
    uint32_t gw = 0, gh = 0;
    ASSERT_TRUE(readGoldenPng(path, golden, gw, gh))
        << "no golden picture " << path << " (QV27_RENEW_GOLDEN=1 makes it)";
    bool same = gw == w && gh == h && golden == rgba;
    if (same)
        return;
    const std::string dir = scratchDir("golden_failed_" + name);
    hostWritePng((dir + "/" + name + ".new.png").c_str(), rgba.data(), w, h);
    if (gw == w && gh == h) {
        std::vector<uint8_t> diff(rgba.size());
        size_t differing = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
            const bool d = !std::equal(&rgba[i], &rgba[i] + 4, &golden[i]);
            differing += d;
            diff[i] = d ? 255 : rgba[i] / 4;
            diff[i + 1] = d ? 0 : rgba[i + 1] / 4;
            diff[i + 2] = d ? 0 : rgba[i + 2] / 4;
            diff[i + 3] = 255;
        }
        hostWritePng((dir + "/" + name + ".diff.png").c_str(), diff.data(), w, h);
        ADD_FAILURE() << differing << " pixels differ from " << path << "; see " << dir;
    } else {
        ADD_FAILURE() << "picture " << w << " x " << h << ", golden " << gw << " x " << gh
                      << "; see " << dir;
    }
}

} // namespace qv27test
