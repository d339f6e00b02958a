// The simple-object manager's split into managed props and custom objects.
#include "game/entity/zEntSimpleObj.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"

#include <gtest/gtest.h>

namespace {

// Counts calls to countUpdate; it is reset just before the update so only calls made by
// zEntSimpleObj_MgrCustomUpdate are seen.
int sUpdates = 0;
void countUpdate(xEnt*, xScene*, float) {
    sUpdates++;
}

} // namespace

// A stackable object gets no manager record: it goes to the custom list, whose update calls its
// own callback once per call.
TEST(zEntSimpleObjMgr, AStackableObjectFallsSoItIsUpdatedEveryFrame) {
    xModelInstance model = {};
    zEntSimpleObj obj = {};
    xEnt& e = obj.ent.ent;
    e.base.baseType = BT_SIMPLE_OBJECT;
    e.base.baseFlags = XBASE_IS_ENTITY;
    e.model = &model;
    e.update = countUpdate;
    e.flags = XENT_VISIBLE | XENT_STACKABLE;

    zEntSimpleObj* objects[] = {&obj};
    zEntSimpleObj_MgrInit(objects, 1);
    zEntSimpleObj** custom = nullptr;
    ASSERT_EQ(zEntSimpleObj_MgrCustomCount(&custom), 1u);
    EXPECT_EQ(custom[0], &obj);
    EXPECT_EQ(obj.simpleMgr, nullptr);
    EXPECT_EQ(zEntSimpleObj_MgrCount(nullptr), 0u);

    sUpdates = 0;
    zEntSimpleObj_MgrCustomUpdate(nullptr, 1.0f / 60.0f);
    EXPECT_EQ(sUpdates, 1);
    // Re-initialising with an empty list leaves the manager holding no pointer to this stack
    // object.
    zEntSimpleObj_MgrInit(nullptr, 0);
}
