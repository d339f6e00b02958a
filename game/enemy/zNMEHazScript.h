// The hazard script (-hazards=FILE), a test aid: hazards launched at given video frames
// through the same launch sequence every launcher follows. One launch a line:
//
//   FRAME TYPE X,Y,Z TARGET LIFE [START END] [by=NAME]
//
// FRAME the video frame (from 0, in order: never before the line above); TYPE a hazard type's
// name ("explode", "slamwave_v2") or number (0 to 71, digits only: "7a" is no type); X,Y,Z
// where it starts; TARGET "player"
// (where the player stands at launch) or X,Y,Z, which its model is turned to face and a shot
// (a lobbed kind) flies at; LIFE in seconds (0 or less: the kind's own); START and END its
// sizes (start and end radius); NAME the scene object that owns it, taken at launch when it
// is an enemy (else, and without by=, the hazard has no owner). '#' starts a comment. Numbers
// lie within +-1000000; a line holds at most 255 characters.
#pragma once

#include "core/math/xVec3.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t HAZ_SCRIPT_MAX_LAUNCHES = 256;
constexpr int32_t HAZ_SCRIPT_MAX_LINE = 255;
// An error buffer of this size holds every message whole: the path (the -hazards= option
// holds at most 1023 characters), the line number, what is wrong and the token (a line's
// worth at most).
constexpr size_t HAZ_SCRIPT_ERROR_SIZE = 2048;

struct HAZScriptLaunch {
    uint32_t frame;
    int32_t type;
    xVec3 start;
    int32_t atPlayer; // the target is the player's position at launch
    xVec3 target;
    float life;
    int32_t sized; // START and END were given
    float sizeStart, sizeEnd;
    uint32_t ownerID; // the owner's name hash; 0: none
    int32_t line; // the line of the script it came from
};

// Reads a script's text; on success it replaces the one held (its launches all still to
// come). On failure the one held stays and err says "hazard script 'NAME' line N: what".
bool HAZScript_Parse(const char* text, size_t size, const char* name, char* err, size_t errSize);
// Reads the script file at path (a path anywhere, at most 64 KiB).
bool HAZScript_Load(const char* path, char* err, size_t errSize);
// The -hazards= option's script, when one is given; a script that cannot be read or is
// refused halts the program with its message.
void HAZScript_LoadFromOptions();
void HAZScript_Clear();
int32_t HAZScript_Count();
const HAZScriptLaunch* HAZScript_Launch(int32_t i);
// Launches, in script order, every launch whose frame has come and that has not been made;
// returns how many were taken up (a full pool or a failed Configure still uses the line).
int32_t HAZScript_Run(uint32_t frame);
