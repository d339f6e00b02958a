// The simple-object manager's split of the scene's props into managed and custom ones.
#include "game/entity/zEntSimpleObj.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/render/xSkyDome.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct prop {
    zEntSimpleObj obj{};
    xModelInstance model{};
    xMat4x3 mat{};
    explicit prop(uint16_t moreFlags) {
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        obj.ent.ent.model = &model;
        obj.ent.ent.extraFlags = moreFlags;
    }
};

} // namespace

// Thrown props, props with animated collision and those with more-flag 0x80 move or animate
// on their own: the manager must keep updating them, so they are custom. The other bits do
// not matter.
TEST(zEntSimpleObjMgr, PropsThatMoveOnTheirOwnAreCustom) {
    globals.sceneCur = nullptr;
    const struct {
        uint16_t moreFlags;
        bool managed;
    } cases[] = {{0, true},     {0x2, true},   {0x10, true},  {0x8, false},
                 {0x20, false}, {0x80, false}, {0x18, false}, {0x4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moreFlags);
        auto p = std::make_unique<prop>(c.moreFlags);
        zEntSimpleObj* list[] = {&p->obj};
        zEntSimpleObj_MgrInit(list, 1);
        EXPECT_EQ(zEntSimpleObj_MgrCount(nullptr), c.managed ? 1u : 0u);
        zEntSimpleObj** custom = nullptr;
        ASSERT_EQ(zEntSimpleObj_MgrCustomCount(&custom), c.managed ? 0u : 1u);
        if (!c.managed) {
            EXPECT_EQ(custom[0], &p->obj);
        }
        EXPECT_EQ(p->obj.simpleMgr != nullptr, c.managed);
        zEntSimpleObj_MgrInit(nullptr, 0);
    }
}

// "Set as Skydome": param 0 is the sort order, param 1 follows vertically, and the object
// follows horizontally unless param 2 is set.
TEST(zEntSimpleObjEvents, SetAsSkydomePutsTheObjectInTheSkyList) {
    const struct {
        float param[4];
        int32_t order, vertically, horizontally;
    } cases[] = {{{3, 1, 0, 0}, 3, 1, 1}, {{0, 0, 2, 0}, 0, 0, 0}};
    for (const auto& c : cases) {
        xSkyDome_Setup();
        auto p = std::make_unique<prop>(0);
        zEntSimpleObjEventCB(nullptr, &p->obj.ent.ent.base, 306, c.param, xParamWidget::none(), 0);
        ASSERT_EQ(sSkyCount, 1);
        EXPECT_EQ(sSkyList[0].ent, &p->obj.ent.ent);
        EXPECT_EQ(sSkyList[0].sortOrder, c.order);
        EXPECT_EQ(sSkyList[0].followVertically, c.vertically);
        EXPECT_EQ(sSkyList[0].followHorizontally, c.horizontally);
        EXPECT_EQ(p->obj.ent.ent.render, xSkyDome_EmptyRender);
    }
    xSkyDome_Setup();
}
