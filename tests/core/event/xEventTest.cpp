/*
 * Checks the event-name table. Chosen ids from the first entry, from around the unnamed id and
 * from the last entry must return their exact text, leading and trailing spaces included, while
 * the unnamed id and ids past the end return null. A second test fingerprints every name in id
 * order.
 */
#include "core/event/xEvent.h"

#include <gtest/gtest.h>

#include <string>

TEST(xEventName, NamesAroundTheUnnamedIdAndTheEnds) {
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {
        {0, "Unknown"},
        {1, "Enable"},
        {2, "Disable"},
        {10, "Reset"},
        {262, "Disable Group Contents"},
        {288, "      FADE OUT"},
        {295, "CelebrationAnimPlay"},
        {297, "MusicTrack Replace"},
        {378, "Translate, Local X"},
        {402, "Count1"},
        {421, "Count20"},
        {570, "Xbox Initialize NET API  "},
        {728, "Visibility Cull Off"},
        {791, "UI Empty Event "},
        {802, "First Powerup Point"},
    };
    for (const auto& c : cases) {
        const char* name = xEventName(c.id);
        ASSERT_NE(name, nullptr) << c.id;
        EXPECT_EQ(std::string(name), c.name) << c.id;
    }
    EXPECT_EQ(xEventName(XEVENT_UNNAMED), nullptr);
    // 802 is the last named id, so 803 is just past the end.
    EXPECT_EQ(xEventName(803), nullptr);
    EXPECT_EQ(xEventName(0xFFFFFFFFu), nullptr);
}

TEST(xEventName, WholeTableIsIntact) {
    // A fingerprint of every name in id order (FNV-1a over each name and its terminator):
    // any changed, lost or shifted name changes it.
    uint64_t h = 0xcbf29ce484222325ull;
    uint32_t named = 0;
    for (uint32_t id = 0; id <= XEVENT_LAST; id++) {
        const char* name = xEventName(id);
        if (name == nullptr)
            continue;
        named++;
        for (const char* p = name;; p++) {
            // The terminating zero is hashed too, so names "ab" then "c" fingerprint differently
            // from "a" then "bc".
            h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001b3ull;
            if (*p == 0)
                break;
        }
    }
    EXPECT_EQ(named, 802u);
    EXPECT_EQ(h, 0xccadb7033cf9dc9dull);
}
