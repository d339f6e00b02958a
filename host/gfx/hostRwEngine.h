// The rendering kit's engine: its life cycle (init with the program's memory hooks, open
// on a device, start, stop, close, term), the resource arena, video modes, the kit's
// memory functions and the console-driver extras (minimum retrace count, the two
// external frame buffers).
#pragma once

#include "host/gfx/hostRwTypes.h"
#include "host/video/hostVideo.h"

#include <cstddef>

// The program's memory hooks, handed to the kit when the engine starts. Every request
// made through RwMalloc and friends goes through them.
struct RwMemoryFunctions {
    void* (*rwmalloc)(size_t size, uint32_t hint);
    void (*rwfree)(void* p);
    void* (*rwrealloc)(void* p, size_t size, uint32_t hint);
    void* (*rwcalloc)(size_t count, size_t size, uint32_t hint);
};

// What the console driver takes when the engine opens: the render mode and two values of
// its own.
struct RwGameCubeDeviceConfig {
    GXRenderModeObj* renderMode;
    RwInt32 numFrameBuffers;
    RwUInt32 fifoSize;
};

struct RwEngineOpenParams {
    void* displayID; // the device configuration
};

struct RwVideoMode {
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwUInt32 flags;
    RwInt32 refRate;
    RwInt32 format;
};

enum RwEngineStatus {
    rwENGINESTATUSIDLE = 0,
    rwENGINESTATUSINITED = 1,
    rwENGINESTATUSOPENED = 2,
    rwENGINESTATUSSTARTED = 3,
};

// Starts the engine with the program's memory hooks and the size of its resource arena.
// Each step returns non-zero on success and fails when the engine is not in the state
// before it (init on an idle engine, open on an initialised one, ...).
RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32 initFlags, RwUInt32 resArenaSize);
RwBool RwEngineOpen(RwEngineOpenParams* params);
RwBool RwEngineStart();
RwBool RwEngineStop();
RwBool RwEngineClose();
RwBool RwEngineTerm();
RwEngineStatus RwEngineGetStatus();

RwInt32 RwEngineGetNumVideoModes();
RwInt32 RwEngineGetCurrentVideoMode();
RwVideoMode* RwEngineGetVideoModeInfo(RwVideoMode* modeInfo, RwInt32 modeIndex);

RwBool RwResourcesSetArenaSize(RwUInt32 size);
RwUInt32 RwResourcesGetArenaSize();

// Allocation through the installed hooks. Before the engine starts (tools and tests that
// do not bring the console up) they fall back to the process allocator.
void* RwMalloc(size_t size, uint32_t hint);
void RwFree(void* p);
void* RwRealloc(void* p, size_t size, uint32_t hint);
void* RwCalloc(size_t count, size_t size, uint32_t hint);

// A camera's raster is shown no sooner than this many retraces after the previous show.
void RwGameCubeSetMinRetraceCount(RwUInt32 count);
RwUInt32 RwGameCubeGetMinRetraceCount();
// The two external frame buffers the started engine shows in turn.
void RwGameCubeGetXFBs(VIFrameBuffer** first, VIFrameBuffer** second);
// The render mode the engine was opened with; the program may change its video origins
// and configure the video interface with it again.
GXRenderModeObj* RwGameCubeGetRenderMode();

// ---------------------------------------------------------------------------------------
// Host side.

// Fault injection: each set bit makes that step fail until cleared.
enum hostRwFault : RwUInt32 {
    HOST_RW_FAIL_INIT = 1u << 0,
    HOST_RW_FAIL_OPEN = 1u << 1,
    HOST_RW_FAIL_START = 1u << 2,
    HOST_RW_FAIL_WORLD_PLUGIN = 1u << 3,
    HOST_RW_FAIL_COLLISION_PLUGIN = 1u << 4,
    HOST_RW_FAIL_MATFX_PLUGIN = 1u << 5,
    HOST_RW_FAIL_SKIN_PLUGIN = 1u << 6,
    HOST_RW_FAIL_HANIM_PLUGIN = 1u << 7,
    HOST_RW_FAIL_USERDATA_PLUGIN = 1u << 8,
    HOST_RW_FAIL_PTANK_PLUGIN = 1u << 9,
    HOST_RW_FAIL_IM3D_TRANSFORM = 1u << 10, // RwIm3DTransform returns null
};
void hostRwSetFaults(RwUInt32 faults);
RwUInt32 hostRwGetFaults();

// Puts the kit back to its power-on state (idle engine, default render states, no
// camera in update). Switching the console off does this; tests that drive the kit
// without a console call it themselves.
void hostRwReset();
