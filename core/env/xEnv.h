// The engine's handle on a scene's level geometry: the platform environment with the
// scene's level-geometry pieces, their boxes and visibility counts.
#pragma once

#include "core/math/xMath3.h"
#include "platform/env/iEnv.h"

struct xLightKit;

// The scene load makes one, zeroed.
struct xEnv {
    iEnv* geom; // the environment in use; null before loading and after xEnvFree
    iEnv ienv;  // the record itself; loading points geom at it
    // The light kit the scene draws a playing cutscene with (null: the scene's default);
    // cleared by xEnvSetup.
    xLightKit* lightKit;
};

// The environment last loaded or set up; null when none.
extern xEnv* gCurXEnv;

// Loads the level-geometry pieces of the open packs into the environment (data type 0;
// other data types load nothing): half as many slots as there are "JSP " assets are
// prepared and every asset is offered in pack order. Makes it gCurXEnv in every case.
void xEnvLoadJSPList(xEnv* env, int dataType);
// Sets the environment up for play and makes it gCurXEnv (null is ignored).
void xEnvSetup(xEnv* env);
// Draws the level geometry (nothing with `skip`, or when the environment is not loaded);
// a level of exactly one piece has that piece's visibility count set to 1 afterwards, so
// it shows from the next frame on.
void xEnvRender(xEnv* env, bool skip);
// Sets every piece's visibility count to 0 and hides the groups shown with them.
void xEnvSceneReset(xEnv* env);
// Frees the environment's worlds; geom becomes null (null and unloaded ones are ignored).
void xEnvFree(xEnv* env);
// The box around every level-geometry piece of the environment (their boxes joined); null
// for a missing or unloaded environment and one without pieces. The box is the module's
// own and stays valid until the next call.
const xBox* xEnvGetBBox(const xEnv* env);

// The game's hiding or showing of every group tied to a level-geometry piece, called by
// the scene reset; none until the game registers one.
typedef void (*xEnvShowAllGroupsFunc)(bool show);
void xEnvSetShowAllGroupsFunc(xEnvShowAllGroupsFunc func);
