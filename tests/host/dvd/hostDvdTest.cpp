#include "host/dvd/hostDvd.h"
#include "testUtil.h"

#include <gtest/gtest.h>

using namespace qv27test;

TEST(hostDvd, PathsStayInsideTheDataDirectory) {
    std::string dir = scratchDir("dvd_paths");
    writeFile(dir + "/QV27.INI", "x");
    writeFile(dir + "/JK/JK01.VJP", "pack");
    writeFile(dir + "/../outside.txt", "secret");
    hostEditOptions();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());

    char out[1024];
    EXPECT_TRUE(hostDvdResolvePath("QV27.INI", out, sizeof(out)));
    EXPECT_TRUE(hostDvdResolvePath("/jk/jk01.vjp", out, sizeof(out))); // case-insensitive
    EXPECT_EQ(std::string(out), dir + "/JK/JK01.VJP");
    EXPECT_TRUE(hostDvdResolvePath("JK\\JK01.VJP", out, sizeof(out)));

    const char* refused[] = {"../outside.txt", "JK/../../outside.txt", "/..", "", "/", "nope"};
    for (const char* p : refused)
        EXPECT_FALSE(hostDvdResolvePath(p, out, sizeof(out))) << p;
    EXPECT_FALSE(hostDvdResolvePath("QV27.INI", out, 8)); // too long for the record

    DVDFileInfo info;
    ASSERT_TRUE(DVDOpen("jk/JK01.VJP", &info));
    EXPECT_EQ(info.length, 4u);
    char buf[8] = {};
    EXPECT_EQ(DVDReadPrio(&info, buf, 3, 1, 2), 3);
    EXPECT_STREQ(buf, "ack");
    EXPECT_TRUE(DVDClose(&info));
    EXPECT_FALSE(DVDOpen("JK", &info)); // a directory is not a file
    hostResetOptions();
}
