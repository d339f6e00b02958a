// Space partitions: the cell a position files in, the outside list, and moving between them.
#include "core/collision/xPartition.h"

#include "core/env/xEnv.h"
#include "core/mem/xMemMgr.h"
#include "core/volume/xVolume.h"
#include "host/gfx/hostRpWorld.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

class xPartitionTest : public ::testing::Test {
  protected:
    _tagPartition part{};
    RpWorld* world = nullptr;
    xEnv env{};
    int objects[8] = {};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        // 10 x 1 x 10 cells of 2 x 4 x 3 over (-10, 0, -15) .. (10, 4, 15).
        const RwBBox box = {{10, 4, 15}, {-10, 0, -15}};
        world = RpWorldCreate(&box);
        env.geom = &env.ienv;
        env.ienv.world = world;
        xPartitionWorld(&part, &env, 10, 1, 10);
    }
    void TearDown() override {
        RpWorldDestroy(world);
        xMemPopBase(-1);
    }
    // The objects of a list, in list order.
    static std::vector<void*> list(const _tagPartSpace& s) {
        std::vector<void*> out;
        for (const _tagPartLink* l = s.head.next; l != nullptr; l = l->next)
            out.push_back(l->data);
        return out;
    }
    const _tagPartSpace& cell(int ix, int iy, int iz) const {
        return part.cells[iy * part.total_x * part.total_z + iz * part.total_x + ix];
    }
};

} // namespace

TEST_F(xPartitionTest, TheWorldBoxIsCutIntoEqualCells) {
    EXPECT_EQ(part.total_x, 10);
    EXPECT_EQ(part.total_y, 1);
    EXPECT_EQ(part.total_z, 10);
    EXPECT_EQ(part.min.x, -10.0f);
    EXPECT_EQ(part.max.z, 15.0f);
    EXPECT_EQ(part.space.x, 2.0f);
    EXPECT_EQ(part.space.y, 4.0f);
    EXPECT_EQ(part.space.z, 3.0f);
    EXPECT_EQ(part.global.total, 0);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(part.cells[i].total, 0);
}

TEST_F(xPartitionTest, APositionFilesInTheCellThatHoldsIt) {
    const struct {
        xVec3 pos;
        int index;
    } rows[] = {
        {{-10, 0, -15}, 0},          // the lower corner: cell (0, 0, 0)
        {{-7.5f, 3.9f, -11.0f}, 11}, // (1, 0, 1)
        {{0, 2, 0}, 55},             // the middle: (5, 0, 5)
        {{10, 4, 15}, 99},           // the upper corner: the last cell
        {{10, 0, -15}, 9},           // on the upper x face: the last column
        {{-10, 4, 14.9f}, 90},       // on the top, every height in the one layer
        {{-10, 0, 15}, 90},          // on the upper z face
        {{-10.001f, 0, 0}, -1},      // outside
        {{0, 4.001f, 0}, -1},
        {{0, 0, 15.001f}, -1},
    };
    for (int i = 0; i < int(std::size(rows)); i++) {
        xVec3 pos = rows[i].pos;
        EXPECT_EQ(xPartitionInsert(&part, &objects[0], &pos), rows[i].index) << i;
    }
    EXPECT_EQ(list(cell(0, 0, 0)).size(), 1u);
    EXPECT_EQ(cell(9, 0, 9).total, 1);
    EXPECT_EQ(cell(0, 0, 9).total, 2);
    EXPECT_EQ(part.global.total, 3);
    EXPECT_EQ(list(part.global).size(), 3u);
}

TEST_F(xPartitionTest, MovingFromOutsideIntoACellMovesItsLink) {
    xVec3 out = {50, 0, 0};
    xVec3 in = {1, 1, 1};
    xVec3 alsoIn = {1.5f, 3, 1.5f};
    ASSERT_EQ(xPartitionInsert(&part, &objects[0], &out), -1);
    ASSERT_EQ(xPartitionInsert(&part, &objects[1], &out), -1);
    ASSERT_EQ(xPartitionInsert(&part, &objects[2], &in), 55);
    EXPECT_EQ(list(part.global), (std::vector<void*>{&objects[0], &objects[1]}));

    // Into cell 55, at the end of its list.
    EXPECT_EQ(xPartitionUpdate(&part, &objects[0], -1, &in), 55);
    EXPECT_EQ(list(part.global), (std::vector<void*>{&objects[1]}));
    EXPECT_EQ(part.global.total, 1);
    EXPECT_EQ(list(cell(5, 0, 5)), (std::vector<void*>{&objects[2], &objects[0]}));
    EXPECT_EQ(cell(5, 0, 5).total, 2);

    // An unchanged cell changes nothing.
    const _tagPartLink* first = cell(5, 0, 5).head.next;
    EXPECT_EQ(xPartitionUpdate(&part, &objects[2], 55, &alsoIn), 55);
    EXPECT_EQ(cell(5, 0, 5).head.next, first);
    EXPECT_EQ(list(cell(5, 0, 5)), (std::vector<void*>{&objects[2], &objects[0]}));

    // And out again.
    EXPECT_EQ(xPartitionUpdate(&part, &objects[2], 55, &out), -1);
    EXPECT_EQ(list(part.global), (std::vector<void*>{&objects[1], &objects[2]}));
    EXPECT_EQ(list(cell(5, 0, 5)), (std::vector<void*>{&objects[0]}));
    EXPECT_EQ(cell(5, 0, 5).total, 1);
}

TEST_F(xPartitionTest, AVolumeOfNoExtentOnAnAxisFilesAlongItInTheFirstCell) {
    // A flat box volume: 0 high.
    std::vector<uint8_t> data(XVOLUME_ASSET_SIZE, 0);
    xVolume volume{};
    volume.Init(xAssetView(data.data(), uint32_t(data.size())));
    xBound flat{};
    flat.type = XBOUND_TYPE_BOX;
    flat.box.box = {{4, 1, 4}, {0, 1, 0}};
    // Written as the asset stores it: the box's upper corner then its lower one, after the
    // centre.
    xVolumeAsset* asset = reinterpret_cast<xVolumeAsset*>(data.data());
    asset->bound.type = XBOUND_TYPE_BOX;
    const float shape[9] = {2, 1, 2, 4, 1, 4, 0, 1, 0};
    for (int i = 0; i < 9; i++)
        asset->bound.shape[i] = shape[i];
    xPartitionVolume(&part, &volume, 2, 3, 2);
    EXPECT_EQ(part.min.x, 0.0f);
    EXPECT_EQ(part.max.x, 4.0f);
    xVec3 pos = {3, 1, 1};
    EXPECT_EQ(xPartitionInsert(&part, &objects[0], &pos), 1);
    xVec3 above = {3, 1.5f, 1};
    EXPECT_EQ(xPartitionInsert(&part, &objects[1], &above), -1);
}
