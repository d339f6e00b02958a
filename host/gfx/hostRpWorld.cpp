/*
 * Creates, reads and destroys worlds and keeps a count of live worlds. Worlds in console memory
 * are counted separately, because a power-on discards them without RpWorldDestroy. Each world
 * heads two singly linked lists, one of lights and one of cameras. The add functions first detach
 * an object from any world it is in. Destroying a world or a light unlinks it, and destroying a
 * world leaves its lights and cameras alive.
 */
#include "host/gfx/hostRpWorld.h"

#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

namespace {
int32_t sWorldsAlive = 0;
int32_t sConsoleWorldsAlive = 0; // of them, those whose records lie in the console's memory
// A power-on lays the console's memory out anew: the worlds there are gone with it.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    // Those worlds vanish without RpWorldDestroy, so they are taken out of the live count here.
    sWorldsAlive -= sConsoleWorldsAlive;
    sConsoleWorldsAlive = 0;
});
} // namespace

RpWorld* RpWorldCreate(const RwBBox* boundingBox) {
    RpWorld* w = static_cast<RpWorld*>(RwMalloc(sizeof(RpWorld), 0));
    if (!w)
        return nullptr;
    sWorldsAlive++;
    if (hostInConsoleMemory(w))
        sConsoleWorldsAlive++;
    *w = RpWorld{};
    if (boundingBox)
        w->boundingBox = *boundingBox;
    return w;
}

RpWorld* RpWorldStreamRead(RwStream* stream) {
    if (!stream)
        return nullptr;
    hostChunkCursor wc = hostRwStreamTakeChunk(stream);
    hostChunkCursor s = wc.chunk(rwID_STRUCT);
    RwBBox box;
    // The payload gives the box's sup corner before its inf corner.
    box.sup.x = s.f32();
    box.sup.y = s.f32();
    box.sup.z = s.f32();
    box.inf.x = s.f32();
    box.inf.y = s.f32();
    box.inf.z = s.f32();
    // Fails if either the struct chunk or the world chunk ran short, so no world is created from
    // partial data.
    if (!s.ok || !wc.ok)
        return nullptr;
    return RpWorldCreate(&box);
}

RwBool RpWorldDestroy(RpWorld* world) {
    if (!world)
        return 0;
    // Lights and cameras are only detached, not freed.
    while (world->lights)
        RpWorldRemoveLight(world, world->lights);
    while (world->cameras)
        RpWorldRemoveCamera(world, world->cameras);
    if (hostInConsoleMemory(world))
        sConsoleWorldsAlive--;
    RwFree(world);
    sWorldsAlive--;
    return 1;
}

int32_t hostRpWorldsAlive() {
    return sWorldsAlive;
}

// Draws nothing and returns the world unchanged.
RpWorld* RpWorldRender(RpWorld* world) {
    return world;
}

RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light) {
    if (!world || !light)
        return nullptr;
    // Detaching first keeps a light in at most one world's list.
    if (light->world)
        RpWorldRemoveLight(light->world, light);
    light->world = world;
    // Prepends, so the newest light comes first in the list.
    light->nextInWorld = world->lights;
    world->lights = light;
    return world;
}

RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light) {
    // Null when the light belongs to another world or to none.
    if (!world || !light || light->world != world)
        return nullptr;
    for (RpLight** link = &world->lights; *link; link = &(*link)->nextInWorld) {
        if (*link == light) {
            *link = light->nextInWorld;
            break;
        }
    }
    light->world = nullptr;
    light->nextInWorld = nullptr;
    return world;
}

RpWorld* hostRpWorldAppendLight(RpWorld* world, RpLight* light) {
    if (!world || !light)
        return nullptr;
    if (light->world)
        RpWorldRemoveLight(light->world, light);
    // Walks to the tail so that lights added this way keep the order in which they were added.
    RpLight** link = &world->lights;
    while (*link)
        link = &(*link)->nextInWorld;
    light->world = world;
    light->nextInWorld = nullptr;
    *link = light;
    return world;
}

RpLight* hostRpWorldLastLight(const RpWorld* world) {
    if (!world)
        return nullptr;
    RpLight* last = world->lights;
    while (last && last->nextInWorld)
        last = last->nextInWorld;
    return last;
}

RpWorld* RpWorldAddCamera(RpWorld* world, RwCamera* camera) {
    if (!world || !camera)
        return nullptr;
    if (camera->world)
        RpWorldRemoveCamera(camera->world, camera);
    camera->world = world;
    camera->nextInWorld = world->cameras;
    world->cameras = camera;
    return world;
}

RpWorld* RpWorldRemoveCamera(RpWorld* world, RwCamera* camera) {
    if (!world || !camera || camera->world != world)
        return nullptr;
    for (RwCamera** link = &world->cameras; *link; link = &(*link)->nextInWorld) {
        if (*link == camera) {
            *link = camera->nextInWorld;
            break;
        }
    }
    camera->world = nullptr;
    camera->nextInWorld = nullptr;
    return world;
}

RpLight* RpLightCreate(RwInt32 type) {
    RpLight* l = static_cast<RpLight*>(RwMalloc(sizeof(RpLight), 0));
    if (!l)
        return nullptr;
    *l = RpLight{};
    l->object.type = rpLIGHT;
    l->type = static_cast<RpLightType>(type);
    l->color = {1.0f, 1.0f, 1.0f, 1.0f};
    l->radius = 1.0f;
    // A new light is white with radius 1 and lights both atomics and the world.
    l->flags = rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD;
    return l;
}

RwBool RpLightDestroy(RpLight* light) {
    if (!light)
        return 0;
    // Unlinked from its world and its frame before the memory is freed.
    if (light->world)
        RpWorldRemoveLight(light->world, light);
    hostRwObjectSetFrame(&light->object, nullptr);
    RwFree(light);
    return 1;
}

RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* color) {
    light->color = *color;
    return light;
}
const RwRGBAReal* RpLightGetColor(const RpLight* light) {
    return &light->color;
}
RpLight* RpLightSetRadius(RpLight* light, RwReal radius) {
    light->radius = radius;
    return light;
}
RpLight* RpLightSetConeAngle(RpLight* light, RwReal angle) {
    light->coneAngle = angle;
    return light;
}
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame) {
    hostRwObjectSetFrame(&light->object, frame);
    return light;
}
RwFrame* RpLightGetFrame(const RpLight* light) {
    return light->object.frame;
}
RpLightType RpLightGetType(const RpLight* light) {
    return light->type;
}
RpLight* RpLightSetFlags(RpLight* light, RwUInt32 flags) {
    light->flags = flags;
    return light;
}
RwUInt32 RpLightGetFlags(const RpLight* light) {
    return light->flags;
}
