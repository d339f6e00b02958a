#include "core/pack/xVJPio.h"
#include "core/util/xUtil.h"
#include "packTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace packtest;

namespace {

constexpr uint32_t id(const char (&s)[5]) {
    return xFourCC(s[0], s[1], s[2], s[3]);
}

// The block files the tests walk, written once for the suite.
class xVJPioTest : public ::testing::Test {
  protected:
    static std::string dir;

    static void SetUpTestSuite() {
        dir = useDisc("vjpio");

        // Siblings after an odd block; a block read to its end; strings; numbers.
        vjpBlockWriter w;
        w.begin(id("ODD1"));
        w.bytes("abc", 3);
        w.end();
        w.begin(id("NUMS"));
        w.u32(0x01020304);
        w.u32(0xA0B0C0D0);
        w.end();
        w.begin(id("STRS"));
        w.str("abc");
        w.str("abcd");
        w.str("");
        w.str(std::string(40, 'x'));
        w.u32(77);
        w.end();
        w.begin(id("LAST"));
        w.u16(0x1234);
        w.end();
        put(dir, "BLOCKS.BIN", w.data());

        // A parent whose children all have odd lengths, then a sibling.
        vjpBlockWriter p;
        p.begin(id("PRNT"));
        for (int i = 0; i < 4; i++) {
            p.begin(id("KID0") + i);
            p.u8(static_cast<uint8_t>(i));
            p.end();
        }
        p.end();
        p.begin(id("SIBL"));
        p.u32(5);
        p.end();
        put(dir, "ODDKIDS.BIN", p.data());

        // A child that claims more than its parent holds.
        vjpBlockWriter c;
        c.begin(id("PRNT"));
        c.beginForged(id("LIAR"), 1000);
        c.u32(1);
        c.end();
        c.u32(2);
        c.end();
        put(dir, "LIAR.BIN", c.data());

        // A top-level block longer than the file.
        vjpBlockWriter t;
        t.beginForged(id("HUGE"), 0x7FFFFFF0);
        t.u32(1);
        t.end();
        put(dir, "HUGE.BIN", t.data());

        // Ten blocks nested in each other.
        vjpBlockWriter n;
        for (int i = 0; i < 10; i++)
            n.begin(id("NST0") + i);
        n.u32(9);
        for (int i = 0; i < 10; i++)
            n.end();
        put(dir, "NEST.BIN", n.data());
        releaseDisc();
    }
    void SetUp() override {
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
    }
    void TearDown() override { releaseDisc(); }
};
std::string xVJPioTest::dir;

} // namespace

TEST_F(xVJPioTest, WalksBlocksAndPadding) {
    st_VJPLOADFUNCS* f = get_VJPLFuncs();
    char buffer[64];
    st_VJPLOADDATA* r = f->create("BLOCKS.BIN", buffer, sizeof(buffer), 0);
    ASSERT_NE(r, nullptr);

    // An odd block not read at all: the next header starts on the even offset.
    EXPECT_EQ(f->enter(r), id("ODD1"));
    f->exit(r);
    EXPECT_EQ(r->pos, 12);

    EXPECT_EQ(f->enter(r), id("NUMS"));
    int v[3] = {};
    EXPECT_EQ(f->readLongs(r, v, 3), 2); // 8 bytes unread hold 2 of the 3 asked
    EXPECT_EQ(static_cast<uint32_t>(v[0]), 0x01020304u);
    EXPECT_EQ(static_cast<uint32_t>(v[1]), 0xA0B0C0D0u);
    EXPECT_EQ(f->enter(r), 0u); // consumed: no further child
    f->exit(r);

    EXPECT_EQ(f->enter(r), id("STRS"));
    char s[64];
    int at = r->pos;
    EXPECT_EQ(f->readString(r, s, sizeof(s)), 3);
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(r->pos - at, 4);
    at = r->pos;
    EXPECT_EQ(f->readString(r, s, sizeof(s)), 4);
    EXPECT_STREQ(s, "abcd");
    EXPECT_EQ(r->pos - at, 6);
    at = r->pos;
    EXPECT_EQ(f->readString(r, s, sizeof(s)), 0);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(r->pos - at, 2);
    // A string longer than its destination is cut there; the rest is read and dropped,
    // so what follows is read where it belongs.
    char small[8];
    std::memset(small, '#', sizeof(small));
    EXPECT_EQ(f->readString(r, small, sizeof(small)), 40);
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_EQ(f->readLongs(r, v, 1), 1);
    EXPECT_EQ(v[0], 77);
    f->exit(r);

    EXPECT_EQ(f->enter(r), id("LAST"));
    short h = 0;
    EXPECT_EQ(f->readShorts(r, &h, 1), 1);
    EXPECT_EQ(static_cast<uint16_t>(h), 0x1234);
    f->exit(r);
    EXPECT_EQ(f->enter(r), 0u); // end of file
    // Outside any block a positive count reads nothing.
    EXPECT_EQ(f->readBytes(r, s, 1), 0);
    f->destroy(r);
}

TEST_F(xVJPioTest, OddChildrenDoNotLeakIntoTheParentsSibling) {
    st_VJPLOADFUNCS* f = get_VJPLFuncs();
    st_VJPLOADDATA* r = f->create("ODDKIDS.BIN", nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(f->enter(r), id("PRNT"));
    std::vector<uint32_t> kids;
    for (uint32_t k; (k = f->enter(r)) != 0; f->exit(r))
        kids.push_back(k);
    EXPECT_EQ(kids, (std::vector<uint32_t>{id("KID0"), id("KID1"), id("KID2"), id("KID3")}));
    f->exit(r);
    ASSERT_EQ(f->enter(r), id("SIBL"));
    int v = 0;
    EXPECT_EQ(f->readLongs(r, &v, 1), 1);
    EXPECT_EQ(v, 5);
    f->destroy(r);
}

TEST_F(xVJPioTest, MalformedBlocksAreRefused) {
    st_VJPLOADFUNCS* f = get_VJPLFuncs();
    int v = 0;

    st_VJPLOADDATA* r = f->create("LIAR.BIN", nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(f->enter(r), id("PRNT"));
    EXPECT_EQ(f->enter(r), 0u); // the child claims more than the parent holds
    EXPECT_EQ(f->readLongs(r, &v, 1), 0);
    EXPECT_EQ(f->enter(r), 0u);
    f->exit(r);
    EXPECT_EQ(f->enter(r), 0u);
    f->destroy(r);

    r = f->create("HUGE.BIN", nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->enter(r), 0u); // longer than the file
    f->destroy(r);

    r = f->create("NEST.BIN", nullptr, 0, 0);
    ASSERT_NE(r, nullptr);
    int depth = 0;
    while (f->enter(r) != 0)
        depth++;
    EXPECT_EQ(depth, VJPL_MAX_DEPTH);
    EXPECT_EQ(r->top, VJPL_MAX_DEPTH - 1);
    for (int i = 0; i < depth + 2; i++)
        f->exit(r); // extra exits are ignored
    EXPECT_EQ(r->top, -1);
    f->destroy(r);
}

TEST_F(xVJPioTest, BypassMode) {
    st_VJPLOADFUNCS* f = get_VJPLFuncs();
    char buffer[64];
    st_VJPLOADDATA* r = f->create("BLOCKS.BIN", buffer, sizeof(buffer), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->pollRead(r), VJPL_POLL_NOTBYPASS);
    ASSERT_EQ(f->enter(r), id("ODD1"));
    f->exit(r);
    int at = r->fli->position;
    EXPECT_EQ(at, 12);

    EXPECT_EQ(f->setBypass(r, 1, 0), 1);
    EXPECT_EQ(f->pollRead(r), VJPL_POLL_SYNC);
    EXPECT_EQ(f->enter(r), 0u); // no blocks in bypass mode
    f->setSpot(r, 24);
    int v = 0;
    EXPECT_EQ(f->readLongs(r, &v, 1), 1);
    EXPECT_EQ(static_cast<uint32_t>(v), 0xA0B0C0D0u);
    EXPECT_EQ(f->setBypass(r, 0, 0), 1);
    EXPECT_EQ(f->setBypass(r, 0, 0), 0);
    EXPECT_EQ(r->fli->position, at);
    // Block walking carries on from where it stopped.
    EXPECT_EQ(f->enter(r), id("NUMS"));
    f->exit(r);

    EXPECT_EQ(f->setBypass(r, 1, 1), 1);
    EXPECT_EQ(f->setBypass(r, 1, 1), 0);
    char bytes[4] = {};
    f->setSpot(r, 20);
    ASSERT_EQ(f->readBytes(r, bytes, 4), 1); // issued
    EXPECT_EQ(r->asyn_stat, 0);
    int poll = VJPL_POLL_RUNNING;
    for (int i = 0; i < 100 && poll == VJPL_POLL_RUNNING; i++) {
        iFileAsyncService();
        poll = f->pollRead(r);
    }
    EXPECT_EQ(poll, VJPL_POLL_DONE);
    EXPECT_EQ(r->asyn_stat, -1);
    EXPECT_EQ(std::vector<char>(bytes, bytes + 4), (std::vector<char>{1, 2, 3, 4}));
    f->destroy(r);
}

TEST_F(xVJPioTest, Pool) {
    st_VJPLOADFUNCS* f = get_VJPLFuncs();
    EXPECT_EQ(f->create("NONE.BIN", nullptr, 0, 0), nullptr);
    std::vector<st_VJPLOADDATA*> open;
    for (int i = 0; i < VJPL_POOL_SIZE; i++) {
        open.push_back(f->create("BLOCKS.BIN", nullptr, 0, 0));
        ASSERT_NE(open.back(), nullptr);
    }
    EXPECT_EQ(f->create("BLOCKS.BIN", nullptr, 0, 0), nullptr);
    for (int i = 1; i < VJPL_POOL_SIZE; i++)
        f->destroy(open[i]);
    // A reader destroyed twice leaves the others alone.
    f->destroy(open[1]);
    f->destroy(nullptr);
    st_VJPLOADDATA* fresh = f->create("BLOCKS.BIN", nullptr, 0, 0);
    EXPECT_NE(fresh, open[0]);
    f->destroy(fresh);
    EXPECT_EQ(f->enter(open[0]), id("ODD1"));
    f->destroy(open[0]);
}
