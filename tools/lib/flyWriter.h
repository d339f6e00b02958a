// Fly-through data ("FLY "): a camera path at 30 frames a second. Each frame is sixteen
// 32-bit words stored little-endian (the tool that recorded the paths kept its own byte
// order inside the big-endian pack): word 0 unused, 1-3 the camera's right row negated,
// 4-6 its up row, 7-9 its at row negated, 10-12 its position, 13-15 unused.
//
// Description text, one key pose per line ("#" starts a comment):
//
//     key X Y Z  LX LY LZ  SECONDS   the camera at (X, Y, Z) looking at (LX, LY, LZ),
//                                    SECONDS after the previous key (ignored for the first)
//     cut                            the next key follows the previous frame at once, with
//                                    no frames between (the game shows it as a cut)
//
// Between two keys the frames move the position and the look-at point in a straight line,
// one frame every 1/30 s; the last key gets a frame of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct flyPose {
    float pos[3];
    float lookat[3];
};

struct flyKey {
    flyPose pose;
    float seconds; // after the previous key
    bool cut;      // reached without frames between
};

struct flyFrameDesc {
    float right[3], up[3], at[3], pos[3];
};

// The frame of a camera at `pose`, upright (its right row horizontal).
flyFrameDesc flyFrameFromPose(const flyPose& pose);
// The frames along the keys.
std::vector<flyFrameDesc> flyPath(const std::vector<flyKey>& keys);
// The "FLY " bytes of the frames.
std::vector<uint8_t> flyWrite(const std::vector<flyFrameDesc>& frames);

bool flyParseDescription(const std::string& text, std::vector<flyKey>* keys, std::string* error);
