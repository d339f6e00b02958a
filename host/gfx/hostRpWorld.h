// The rendering kit's worlds and lights, as far as a world holds cameras and lights. The
// world's geometry, sectors and rendering come with the model and world parts of the kit.
#pragma once

#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwStream.h"

enum RpLightType {
    rpNALIGHTTYPE = 0,
    rpLIGHTDIRECTIONAL = 1,
    rpLIGHTAMBIENT = 2,
    rpLIGHTPOINT = 0x80,
    rpLIGHTSPOT = 0x81,
    rpLIGHTSPOTSOFT = 0x82,
};

// What a light lights: the world's own geometry, atomics, or both (a new light's flags).
enum RpLightFlag {
    rpLIGHTLIGHTATOMICS = 0x01,
    rpLIGHTLIGHTWORLD = 0x02,
};

struct RpWorld;

struct RpLight {
    RwObjectHasFrame object;
    RpLightType type;
    RwRGBAReal color;
    RwReal radius;
    RwReal coneAngle; // radians
    RwUInt32 flags;   // RpLightFlag bits
    RpWorld* world;
    RpLight* nextInWorld;
};

// A part of a world's space; atomics in it are lit by its local lights as well as by the
// world's global ones.
struct RpWorldSector {
    RpLight* localLights; // none here: local lights come with the world's geometry
};

struct RpWorld {
    RwBBox boundingBox;
    RpLight* lights;
    RwCamera* cameras;
};

RpWorld* RpWorldCreate(const RwBBox* boundingBox);
// Reads the world chunk the stream stands at (after RwStreamFindChunk): a world over its
// bounding box, with no geometry of its own. Null, with the kit's error raised, when the
// chunk does not hold its box.
RpWorld* RpWorldStreamRead(RwStream* stream);
// Lights and cameras still in the world are taken out of it.
RwBool RpWorldDestroy(RpWorld* world);
// Host side: the worlds created and not destroyed yet (a power-on loses those whose records
// lay in the console's memory).
int32_t hostRpWorldsAlive();
// Draws the world's geometry; a world here holds none, so nothing is drawn.
RpWorld* RpWorldRender(RpWorld* world);
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light);
// Host side: the world's light list in order. RpWorldAddLight puts a light at its head;
// this puts one at its tail (taken out of any world first).
RpWorld* hostRpWorldAppendLight(RpWorld* world, RpLight* light);
// The light at the tail of the world's list; null when it has none.
RpLight* hostRpWorldLastLight(const RpWorld* world);
RpWorld* RpWorldAddCamera(RpWorld* world, RwCamera* camera);
RpWorld* RpWorldRemoveCamera(RpWorld* world, RwCamera* camera);

// A light of the type, white, radius 1, lighting both the world and atomics.
RpLight* RpLightCreate(RwInt32 type);
// A light still in a world is taken out of it.
RwBool RpLightDestroy(RpLight* light);
RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* color);
const RwRGBAReal* RpLightGetColor(const RpLight* light);
RpLight* RpLightSetRadius(RpLight* light, RwReal radius);
RpLight* RpLightSetConeAngle(RpLight* light, RwReal angle);
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame);
RwFrame* RpLightGetFrame(const RpLight* light);
RpLightType RpLightGetType(const RpLight* light);
RpLight* RpLightSetFlags(RpLight* light, RwUInt32 flags);
RwUInt32 RpLightGetFlags(const RpLight* light);
