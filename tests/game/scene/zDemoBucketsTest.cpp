// The demo scene's model buckets after a real load and set-up: the glass pane's pipe table
// entry makes its model a blended bucket on alpha layer 9, and the scene's other models get
// plain buckets of their own.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "game/scene/zScene.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace zscenetest;

namespace {

class zDemoBucketsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        zSceneInit(code("DM01"), 0);
        zSceneSetup();
    }
    static RpAtomic* model(const char* name) {
        return static_cast<RpAtomic*>(xSTFindAsset(xStrHash(name), nullptr));
    }
};

} // namespace

TEST_F(zDemoBucketsTest, TheGlassPaneBlendsOnLayerNineAndTheCrateIsOpaque) {
    RpAtomic* glass = model("GLASS");
    ASSERT_NE(glass, nullptr);
    xModelBucket** pair = xModelBucket_GetBuckets(glass);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0]->Pipe.Flags, 0x6500u);
    EXPECT_EQ(pair[0]->Pipe.Layer, 9);

    // The pane's instance took its pipe from the bucket.
    xBase* pane = find("GLASS PANE");
    ASSERT_NE(pane, nullptr);
    xModelInstance* m = xEntFromBase(pane)->model;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Bucket, pair);
    EXPECT_EQ(m->PipeFlags, 0x6500u);
    EXPECT_EQ(m->Layer, 9);

    // A model without a table entry has a plain bucket.
    xModelBucket** crate = xModelBucket_GetBuckets(model("CRATE"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate[0]->Pipe.Flags, 0u);
    EXPECT_EQ(crate[0]->Pipe.Layer, 0);
    EXPECT_EQ(sBucketCurr, sBucketCount);
    EXPECT_EQ(sAlphaCount, 512);
}
