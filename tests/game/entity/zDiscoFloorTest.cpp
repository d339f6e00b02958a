// Disco floors: patterns and looks, stepping and transitions, the state and range events,
// finding tiles by name, the damage surface, random tiles, and records that do not hold
// together.
#include "game/entity/zDiscoFloor.h"

#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct floorDesc {
    uint32_t flags = 0x3; // loop, enabled
    float transition = 0.5f, state = 1.0f;
    std::string off = "OFF_0", transitionName = "TRN_0", on = "ON_0";
    uint32_t tiles = 4;
    std::vector<std::vector<uint8_t>> states = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}};
    uint8_t links = 0;
};

// Writes x most significant byte first, so 0x12345678 lands as 12 34 56 78 in v[at..at+3]; nothing
// checks the bounds, so the caller must have sized v already.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++)
        v[at + i] = uint8_t(x >> (24 - 8 * i));
}
// Copies the float's bit pattern into an integer so it goes through the same big-endian writer;
// 1.0f is stored as 3F 80 00 00.
void putf(std::vector<uint8_t>& v, size_t at, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    put32(v, at, x);
}

// Makes (2*count+7)/8 bytes: 4 tiles take 1 byte and 5 take 2. Tile i goes into byte 2i/8 at shift
// 2i%8, so {1,0,1,0} packs to 0x11. Values are masked to two bits, tiles past count are dropped,
// and tiles missing from the vector stay 0.
std::vector<uint8_t> packPattern(const std::vector<uint8_t>& tiles, uint32_t count) {
    std::vector<uint8_t> p((2 * count + 7) / 8, 0);
    for (uint32_t i = 0; i < tiles.size() && i < count; i++)
        p[(2 * i) / 8] |= uint8_t((tiles[i] & 3) << ((2 * i) % 8));
    return p;
}

// The record: header, names, the state table and the patterns, offsets counted from byte 8.
std::vector<uint8_t> discoAsset(uint32_t id, const floorDesc& d) {
    // The head is 44 bytes. Byte 5 carries d.links; bytes 4 and 7 are fixed header values. The
    // flags and both intervals go at 8, 12 and 16.
    std::vector<uint8_t> v(44, 0);
    put32(v, 0, id);
    v[4] = 56;
    v[5] = d.links;
    v[7] = 1;
    put32(v, 8, d.flags);
    putf(v, 12, d.transition);
    putf(v, 16, d.state);
    // Appends s with a terminating zero and returns where it starts, counted from byte 8. The
    // first name, appended at byte 44, therefore gets offset 36.
    auto text = [&](const std::string& s) {
        const uint32_t at = uint32_t(v.size() - 8);
        v.insert(v.end(), s.begin(), s.end());
        v.push_back(0);
        return at;
    };
    put32(v, 20, text(d.off));
    put32(v, 24, text(d.transitionName));
    put32(v, 28, text(d.on));
    put32(v, 32, d.tiles);
    // The offset table starts right after the names. With the defaults the three names take 17
    // bytes, so the table sits at byte 61 (stored as 53). Its three 4-byte entries end at 73, and
    // each 4-tile pattern after that takes one byte.
    const size_t table = v.size();
    put32(v, 36, uint32_t(table - 8));
    put32(v, 40, uint32_t(d.states.size()));
    v.resize(table + 4 * d.states.size());
    for (size_t s = 0; s < d.states.size(); s++) {
        // Each entry points at the spot where its pattern is about to be appended, again relative
        // to byte 8.
        put32(v, table + 4 * s, uint32_t(v.size() - 8));
        const std::vector<uint8_t> p = packPattern(d.states[s], d.tiles);
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

// A named entity with its own model instance and matrix, registered in the scene hashtable under
// the hash of its name. Bits 0x81 are set in collCheckMask so look() can check that showing and
// hiding the tile leave them alone.
struct tile {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    explicit tile(const std::string& name) {
        ent.base.id = xStrHash(name.c_str());
        ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
        ent.model = &model;
        model.Mat = &mat;
        ent.collCheckMask = 0x80 | 0x1;
        zSceneObjHashtableAdd(ent.base.id, &ent.base);
    }
};

// Matches the OFF, TRN, ON order in which addTiles creates each tile's three entities, so shown(k)
// names the k-th one.
enum shown { OFF, TRN, ON };

// The hashtable lives in the 512 slots. Tiles, records and floors are held through owning vectors
// so that their addresses stay fixed while later items are added.
struct discoTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(512);
    std::vector<std::unique_ptr<tile>> tiles;
    std::vector<std::vector<uint8_t>> assets;
    std::vector<std::unique_ptr<z_disco_floor>> floors;
    zScene scene{};

    void SetUp() override {
        // Runs before any tile is added, because every tile registers itself in this table in its
        // constructor.
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    }
    void TearDown() override { zSceneObjHashtableExit(); }

    tile* addTile(const std::string& name) {
        tiles.push_back(std::make_unique<tile>(name));
        return tiles.back().get();
    }
    // Off, transition and on entities OFF_0.., TRN_0.., ON_0.. for `n` tiles.
    void addTiles(uint32_t n) {
        // Tile i's entities end up at tiles[3i], tiles[3i+1] and tiles[3i+2]: OFF_i, TRN_i, ON_i.
        for (uint32_t i = 0; i < n; i++)
            for (const char* p : {"OFF_", "TRN_", "ON_"})
                addTile(p + std::to_string(i));
    }
    z_disco_floor* make(const floorDesc& d, bool setup = true) {
        // Ids count up from 0xD15C0 with the number of floors, so each floor built in one test
        // gets its own id.
        assets.push_back(discoAsset(0xD15C0 + uint32_t(floors.size()), d));
        floors.push_back(std::make_unique<z_disco_floor>());
        z_disco_floor* f = floors.back().get();
        std::vector<uint8_t>& a = assets.back();
        z_disco_floor::init(f, xAssetView(a.data(), uint32_t(a.size())));
        if (setup)
            f->setup();
        return f;
    }
    // The look tile i shows, checking that exactly one of its entities is shown and solid.
    shown look(uint32_t i) {
        // Each entity counts as shown when XENT_VISIBLE is set; that must agree with extraFlags
        // bit 0x4 being clear and with both 0x18 collide bits being set.
        xEnt* e[3] = {&tiles[3 * i]->ent, &tiles[3 * i + 1]->ent, &tiles[3 * i + 2]->ent};
        int which = -1, count = 0;
        for (int k = 0; k < 3; k++) {
            const bool visible = (e[k]->flags & XENT_VISIBLE) != 0;
            EXPECT_EQ(visible, (e[k]->extraFlags & 0x4) == 0) << i;
            EXPECT_EQ(visible, (e[k]->collCheckMask & 0x18) == 0x18) << i;
            EXPECT_EQ(e[k]->collCheckMask & 0x81, 0x81) << "other collide-by bits stay";
            if (visible) {
                which = k;
                count++;
            }
        }
        EXPECT_EQ(count, 1) << "tile " << i;
        return shown(which);
    }
    std::vector<shown> looks(uint32_t n) {
        std::vector<shown> out;
        for (uint32_t i = 0; i < n; i++)
            out.push_back(look(i));
        return out;
    }
    void run(z_disco_floor* f, float seconds, float dt = 0.125f) {
        // The 1e-4 slack absorbs float drift: run(f, 0.6f, 0.1f) makes exactly 6 steps, because
        // after the sixth t is about 0.6000001, which is not below 0.5999.
        for (float t = 0; t < seconds - 1e-4f; t += dt)
            f->update(scene, dt);
    }
    static void event(z_disco_floor* f, uint32_t e, float p0 = 0, float p1 = 0) {
        // Two parameters are passed and the rest stay zero. The source is null and no widget is
        // given.
        const float p[4] = {p0, p1, 0, 0};
        f->base.eventFunc(nullptr, &f->base, e, p, xParamWidget::none(), 0);
    }
};

TEST_F(discoTest, TileValuesArePackedTwoBitsFourToAByteFromTheLowBits) {
    // 0xE4 is 11 10 01 00 and is read from the low bits, giving 0 1 2 3. 0x06 is 00 00 01 10,
    // giving 2 1 0 0.
    const uint8_t pattern[2] = {0xE4, 0x06}; // 0 1 2 3 | 2 1 0 0
    const uint8_t want[8] = {0, 1, 2, 3, 2, 1, 0, 0};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(z_disco_floor::tile_value(pattern, i), want[i]) << i;
}

TEST_F(discoTest, SetUpShowsStateZeroAtOnceAndStepsThroughTransitions) {
    addTiles(4);
    floorDesc d;
    // State 0 is {1,0,1,0}, so set-up shows ON OFF ON OFF. Going to state 1 only tile 1 goes 0 to
    // 1, which is the case that passes through a transition look.
    d.states = {{1, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}};
    z_disco_floor* f = make(d);
    EXPECT_EQ(f->current_state, 0u);
    EXPECT_EQ(f->next_state, 0u);
    EXPECT_EQ(looks(4), (std::vector<shown>{ON, OFF, ON, OFF}));
    run(f, 1.0f);
    // Into state 1: tile 0 stays on, tile 1 turns on through its transition look, tile 2
    // turns off at once.
    EXPECT_EQ(f->next_state, 1u);
    EXPECT_EQ(f->current_state, 0u);
    EXPECT_EQ(looks(4), (std::vector<shown>{ON, TRN, OFF, OFF}));
    run(f, 0.5f);
    EXPECT_EQ(f->current_state, 1u);
    EXPECT_EQ(looks(4), (std::vector<shown>{ON, ON, OFF, OFF}));
    // One cycle lasts the state interval plus the transition interval.
    run(f, 1.5f);
    EXPECT_EQ(f->current_state, 2u);
    EXPECT_EQ(looks(4), (std::vector<shown>{OFF, OFF, OFF, ON}));
}

TEST_F(discoTest, LoopingWrapsOtherwiseTheFloorHoldsItsLastState) {
    for (bool loop : {true, false}) {
        // The hashtable is rebuilt and the tiles are dropped on each pass, so the second floor
        // finds a fresh set under the same names.
        tiles.clear();
        zSceneObjHashtableExit();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        addTiles(4);
        floorDesc d;
        // 0x2 clears the loop bit. With no transition, each second of running advances exactly one
        // state.
        d.flags = loop ? 0x3 : 0x2;
        d.transition = 0.0f;
        z_disco_floor* f = make(d);
        std::vector<uint32_t> seen;
        for (int step = 0; step < 4; step++) {
            run(f, 1.0f);
            seen.push_back(f->current_state);
        }
        EXPECT_EQ(seen,
                  loop ? (std::vector<uint32_t>{1, 2, 0, 1}) : (std::vector<uint32_t>{1, 2, 2, 2}));
    }
}

TEST_F(discoTest, SetStateTruncatesAndClampsIntoTheRange) {
    addTiles(4);
    floorDesc d;
    // Six states, so valid indices run 0 to 5. The rows cover truncation (2.7 to 2), a negative
    // value (to 0), values past the end (9 to 5) and a value far beyond any integer range (1e20 to
    // 5).
    d.states.assign(6, {1, 0, 0, 0});
    struct row {
        float param;
        uint32_t state;
    };
    for (const row& r : {row{2.7f, 2}, row{-1.0f, 0}, row{9.0f, 5}, row{1e20f, 5}}) {
        z_disco_floor* f = make(d);
        event(f, 422, r.param);
        EXPECT_EQ(f->next_state, r.state) << r.param;
        EXPECT_EQ(f->current_state, 0u) << "a transition starts";
        EXPECT_FLOAT_EQ(f->transition_time, 0.0f);
    }
}

TEST_F(discoTest, SetStateRangeKeepsTheSameRangeAndMovesToTheNearestEnd) {
    addTiles(4);
    floorDesc d;
    d.states.assign(6, {1, 0, 0, 0});
    z_disco_floor* f = make(d);
    run(f, 0.5f);
    // 0 to 5 is already the full range over six states, so state_time keeps the 0.5 s spent.
    event(f, 434, 0, 5);
    EXPECT_FLOAT_EQ(f->state_time, 0.5f) << "the same range: nothing happens";
    // Both ends are truncated to 3 and 4. The current state 0 is below the range, so the floor
    // heads for 3, the nearer end.
    event(f, 434, 3.9f, 4.0f);
    EXPECT_EQ(f->state_min, 3u);
    EXPECT_EQ(f->state_max, 4u);
    EXPECT_EQ(f->next_state, 3u);
    EXPECT_EQ(f->current_state, 0u);
    EXPECT_FLOAT_EQ(f->state_time, 0.0f);
    event(f, 434, 9, -4); // clamped into the table, the maximum never below the minimum
    EXPECT_EQ(f->state_min, 5u);
    EXPECT_EQ(f->state_max, 5u);
    EXPECT_EQ(f->next_state, 5u);
}

TEST_F(discoTest, AStateIntervalLoweredBelowTheTimeSpentStepsWithTheWholeFrame) {
    addTiles(4);
    floorDesc d;
    d.transition = 0.2f;
    z_disco_floor* f = make(d);
    // Six 0.1 s frames leave state_time near 0.6, still short of the 1.0 interval.
    run(f, 0.6f, 0.1f);
    EXPECT_EQ(f->next_state, 0u);
    // The interval drops to 0.3 while about 0.6 has already passed. The next frame then steps at
    // once, with only that frame's 0.1 counted past the interval.
    event(f, 435, 0.3f);
    f->update(scene, 0.1f);
    // Left over: the frame's 0.1, below the transition's 0.2, so a transition starts.
    EXPECT_EQ(f->next_state, 1u);
    EXPECT_EQ(f->current_state, 0u);
    EXPECT_FLOAT_EQ(f->transition_time, 0.0f);
    event(f, 436, -3.0f);
    EXPECT_FLOAT_EQ(f->transition_delay, -3.0f) << "stored as given";
    // Event 10 brings both intervals back to the values held in the record.
    event(f, 10);
    EXPECT_FLOAT_EQ(f->transition_delay, 0.2f);
    EXPECT_FLOAT_EQ(f->state_delay, 1.0f);
}

TEST_F(discoTest, DisabledFloorsStopAndNegativeIntervalsAreReplacedInTheRecord) {
    addTiles(4);
    floorDesc d;
    d.flags = 0x1; // not enabled at start
    // Both intervals are negative. The checks below show init overwriting them in the record with
    // 0.25 and 1.0.
    d.transition = -1.0f;
    d.state = -2.0f;
    z_disco_floor* f = make(d);
    EXPECT_FLOAT_EQ(f->asset->transition_delay, 0.25f);
    EXPECT_FLOAT_EQ(f->asset->state_delay, 1.0f);
    run(f, 3.0f);
    EXPECT_EQ(f->next_state, 0u);
    EXPECT_FLOAT_EQ(f->state_time, 0.0f);
    // Event 1 starts the floor and event 2 later stops it. While stopped, neither the state timer
    // nor the pending 0.25 s transition advances.
    event(f, 1);
    run(f, 1.0f);
    EXPECT_EQ(f->next_state, 1u);
    event(f, 2);
    run(f, 1.0f);
    EXPECT_EQ(f->current_state, 0u) << "the transition waits while disabled";
}

TEST_F(discoTest, AFloorWithoutTilesRunsItsTimersAndShowsNothing) {
    floorDesc d;
    // No tiles means no names are kept. With a zero transition, two seconds still step the state
    // twice.
    d.tiles = 0;
    d.transition = 0.0f;
    z_disco_floor* f = make(d);
    EXPECT_EQ(f->off_name, nullptr);
    EXPECT_EQ(f->on_name, nullptr);
    run(f, 2.0f);
    EXPECT_EQ(f->current_state, 2u);
}

TEST_F(discoTest, TileNamesAreNumberedFromTheirTrailingDigitsOneToFourWide) {
    const char* onNames[] = {"DISCO_ON_7", "DISCO_ON_08", "DISCO_ON_009", "DISCO_ON_0010"};
    const char* offNames[] = {"TILE00", "TILE1", "TILE0002", "TILE3"};
    const char* trnNames[] = {"5", "6", "7", "8"};
    std::vector<tile*> on, off, trn;
    for (int i = 0; i < 4; i++) {
        on.push_back(addTile(onNames[i]));
        off.push_back(addTile(offNames[i]));
        trn.push_back(addTile(trnNames[i]));
    }
    addTile("0");
    addTile("1");
    floorDesc d;
    // "DISCO_ON_07" splits into the prefix DISCO_ON_ and a start number of 7, which is then found
    // written 1, 2, 3 or 4 digits wide. "TILE" has no digits and counts from 0, matching TILE00,
    // TILE1, TILE0002 and TILE3.
    d.on = "DISCO_ON_07";
    d.off = "TILE";
    d.transitionName = "5"; // only digits: no prefix, numbered from 0
    z_disco_floor* f = make(d);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(f->on_tiles[i], &on[i]->ent) << i;
        EXPECT_EQ(f->off_tiles[i], &off[i]->ent) << i;
    }
    // Tiles 0 to 11 come from the loop, so "0" and "1" are tiles[12] and tiles[13]. "5" to "8" are
    // never reached because the count starts at 0.
    EXPECT_EQ(f->transition_tiles[0], &tiles[12]->ent);
    EXPECT_EQ(f->transition_tiles[1], &tiles[13]->ent);
    EXPECT_EQ(f->transition_tiles[2], nullptr) << "\"2\" names nothing: the list ends";
}

TEST_F(discoTest, ListsEndAtAMissingTileANonEntityOrAnOverlongName) {
    addTile("ON_0");
    xBase notEntity{};
    // ON_1 is registered but is not an entity, so the on list stops at index 1 even though ON_2
    // exists.
    notEntity.id = xStrHash("ON_1");
    zSceneObjHashtableAdd(notEntity.id, &notEntity);
    addTile("ON_2");
    floorDesc d;
    // A 301-character name; no off tile is found for it.
    d.off = std::string(300, 'A') + "1";
    z_disco_floor* f = make(d);
    EXPECT_NE(f->on_tiles[0], nullptr);
    EXPECT_EQ(f->on_tiles[1], nullptr);
    EXPECT_EQ(f->on_tiles[2], nullptr);
    EXPECT_EQ(f->off_tiles[0], nullptr);
    // The floor runs with what it has.
    run(f, 5.0f);
    // The non-entity's flags stay 0 after five seconds of updates.
    EXPECT_EQ(notEntity.baseFlags, 0);
}

TEST_F(discoTest, OnLooksStandOnSurfacesOfDamageTypeFour) {
    addTiles(2);
    zSurfAssetBase ownAsset{};
    zSurfaceProps ownProps{};
    ownProps.asset = &ownAsset;
    xSurface own{};
    own.moprops = &ownProps;
    // tiles[2] and tiles[5] are the ON entities of tiles 0 and 1. Only tile 1 brings a surface of
    // its own.
    tiles[5]->model.Surface = &own; // tile 1's on look
    floorDesc d;
    d.tiles = 2;
    z_disco_floor* f = make(d);
    // A bare on look is given the shared damage surface. A look with its own surface keeps it, but
    // that surface's asset is rewritten to damage type 4.
    xSurface* shared = tiles[2]->model.Surface;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, z_disco_floor::damage_surface());
    ASSERT_NE(zSurfaceGetProps(shared), nullptr);
    EXPECT_EQ(zSurfaceGetProps(shared)->asset->damageType, 4);
    EXPECT_EQ(tiles[5]->model.Surface, &own);
    EXPECT_EQ(ownAsset.damageType, 4);
    EXPECT_EQ(tiles[0]->model.Surface, nullptr) << "off looks keep none";
    (void)f;
}

TEST_F(discoTest, RandomTilesTakeASharedWordBitByBit) {
    addTiles(96);
    floorDesc d;
    d.tiles = 96;
    // Value 2 in every tile makes each tile random. That choice is made at set-up, so no tile is
    // left in its transition look.
    d.states = {std::vector<uint8_t>(96, 2)};
    // Reseeding after drawing w1 and w2 lets the floor's set-up see those same two words.
    xrand_RandomInit();
    const uint32_t w1 = xrand_GenRandInt32(), w2 = xrand_GenRandInt32();
    xrand_RandomInit();
    z_disco_floor* f = make(d);
    std::vector<int> bits;
    for (uint32_t i = 0; i < 96; i++) {
        const shown s = look(i);
        EXPECT_NE(s, TRN) << "decided at set-up";
        bits.push_back(s == ON ? 1 : 0);
    }
    // The draws go on from where the pool stood: some bits of an older word, then a fresh
    // word from bit 0 to 31, then the next.
    bool found = false;
    // Slides a 64-bit window over offsets 0 to 32 looking for w1's bits followed by w2's bits,
    // each taken from bit 0 upward. The last index read is 32+32+31, which is 95.
    for (size_t o = 0; o <= 32 && !found; o++) {
        bool match = true;
        for (uint32_t b = 0; b < 32 && match; b++)
            match = bits[o + b] == int((w1 >> b) & 1) && bits[o + 32 + b] == int((w2 >> b) & 1);
        found = match;
    }
    EXPECT_TRUE(found);
    (void)f;
}

TEST_F(discoTest, RecordsThatDoNotHoldTogetherAreRefused) {
    addTiles(4);
    // Each record goes through init, set-up, a long update and both state events. A refused record
    // shows up as a null asset pointer.
    auto refused = [&](std::vector<uint8_t> a) {
        floors.push_back(std::make_unique<z_disco_floor>());
        z_disco_floor* f = floors.back().get();
        assets.push_back(std::move(a));
        std::vector<uint8_t>& v = assets.back();
        z_disco_floor::init(f, xAssetView(v.data(), uint32_t(v.size())));
        f->setup();
        f->update(scene, 5.0f);
        event(f, 422, 2);
        event(f, 434, 0, 3);
        return f->asset == nullptr;
    };
    floorDesc d;
    const std::vector<uint8_t> good = discoAsset(1, d);
    EXPECT_FALSE(refused(good));
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // 0x10000 points far past the record. Size minus 8 points at the first byte after it. A count
    // of 0x40000000 needs a table of 4 × 2^30 = 2^32 bytes, which does not fit in 32 bits.
    // 0x7FFFFFFF tiles need patterns of about 2^29 bytes each.
    for (const row& r : {row{"no states", 40, 0}, row{"off name out", 20, 0x10000},
                         row{"on name at the end", 28, uint32_t(good.size() - 8)},
                         row{"table out", 36, 0xFFFFFFF0}, row{"huge count", 40, 0x40000000},
                         row{"huge tile count", 32, 0x7FFFFFFF}}) {
        std::vector<uint8_t> a = good;
        put32(a, r.at, r.value);
        EXPECT_TRUE(refused(a)) << r.what;
    }
    // A pattern offset past the record.
    std::vector<uint8_t> a = good;
    // Reads back the table offset from bytes 36 to 39 and adds 8 to get its absolute position.
    // Entry 1, written as a.size(), then points at a.size()+8.
    const uint32_t table = 8 + (uint32_t(a[36]) << 24 | a[37] << 16 | a[38] << 8 | a[39]);
    put32(a, table + 4, uint32_t(a.size()));
    EXPECT_TRUE(refused(a)) << "pattern out";
    // A name whose text runs to the end of the record without ending (the last pattern
    // byte is not zero).
    a = good;
    ASSERT_NE(a.back(), 0);
    // Size minus 9 puts the name on the last byte, a state-2 pattern byte of 0x11, so the text
    // never reaches a terminating zero.
    put32(a, 28, uint32_t(a.size() - 9));
    EXPECT_TRUE(refused(a)) << "name without end";
    // Too short for its record.
    a = good;
    // 30 bytes cut into the 44-byte head.
    a.resize(30);
    EXPECT_TRUE(refused(a)) << "short";
    // Links the record does not hold: none.
    d.links = 4;
    z_disco_floor* f = make(d);
    EXPECT_EQ(f->base.linkCount, 0);
}

} // namespace
