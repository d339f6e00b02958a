// Helpers shared by the tests: scratch directories and running the console.
#pragma once

#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv27test {

// A fresh, empty directory under the build's scratch area; an absolute path. Inside a test it
// lies in a folder of that test's own: tests run side by side, in processes of their own.
inline std::string scratchDir(const std::string& name) {
    std::filesystem::path p = QV27_TEST_TMP;
    if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info())
        p /= std::string(t->test_suite_name()) + "." + t->name();
    p /= name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return std::filesystem::absolute(p).string();
}

// A copy of a data directory without its default card: the card of the runs beside this one
// lives in "save" there, and a run that finds none makes one as "save.<pid>.new" and renames
// it into place, so both come and go while they play; neither is data nor safe to copy.
inline std::string copyOfData(const std::string& from, const std::string& name) {
    std::string dir = scratchDir(name);
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(from)) {
        const std::string file = e.path().filename().string();
        if (file == "save" || file.rfind("save.", 0) == 0)
            continue;
        std::filesystem::copy(e.path(), std::filesystem::path(dir) / file,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    return dir;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The SHA-256 of a file as sha256sum prints it (hex), empty when it cannot be read.
inline std::string sha256Of(const std::string& path) {
    std::string out;
    if (FILE* p = popen(("sha256sum < '" + path + "'").c_str(), "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, p) != nullptr)
            out = line;
        pclose(p);
    }
    return out.substr(0, out.find_first_of(" \n"));
}

// Collects what the console reports instead of printing it.
struct reportCapture {
    static std::string& text() {
        static std::string s;
        return s;
    }
    reportCapture() {
        text().clear();
        hostSetReportSink([](const char* t) { text() += t; });
    }
    ~reportCapture() { hostSetReportSink(nullptr); }
};

// Runs a function as the console's main thread with host options from `args`.
template <typename Fn> hostRunResult runConsole(const std::vector<std::string>& args, Fn fn) {
    std::vector<std::string> all{"qv27"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    hostParseOptions(static_cast<int>(all.size()), argv.data());
    struct ctx {
        Fn* fn;
        int argc;
        char** argv;
    } c{&fn, static_cast<int>(all.size()), argv.data()};
    hostRunResult r = hostRunConsole(
        [](void* p) {
            ctx* c = static_cast<ctx*>(p);
            (*c->fn)(c->argc, c->argv);
        },
        &c);
    hostResetOptions();
    return r;
}

} // namespace qv27test
