// The platform's reader of raw skeletal animations ("SKB" data): key-framed, quantised
// rotations and translations per bone, used in place from the loaded asset. It evaluates a
// pose at a time, blends two poses, and, for root-motion curves, samples a bone's keys at
// 30 Hz and writes the keys back without that motion.
//
// A pose is an array of xQuat rotations and xVec3 translations, one entry per bone in bone
// order. Data reaching these functions has passed iAnimSKBCheck (the animation asset's read
// callback empties data that does not), so they trust its counts and indices.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct xVec3;
struct xQuat;

// The four bytes "1BKS".
constexpr uint32_t IANIM_SKB_MAGIC = 0x31424B53;
// More bones than this never come from an animation asset.
constexpr uint32_t IANIM_MAX_BONES = 65;

// Evaluation flags.
enum : uint32_t {
    IANIM_EVAL_ROOT_ONLY = 0x1, // only bone 0
    IANIM_EVAL_SKIP_ROOT = 0x2, // leave bone 0 out: outputs start with bone 1
};

// The data's header; keys, times and the interval table follow it.
struct iAnimSKBHeader {
    be<uint32_t> Magic;
    be<uint32_t> Curve; // 0 in the data; the animation files' root-motion curve id
    be<uint16_t> BoneCount;
    be<uint16_t> TimeCount;
    be<uint32_t> KeyCount;
    be<float> Scale[3]; // translation per stored unit, per axis
};
static_assert(sizeof(iAnimSKBHeader) == 0x1C);

// Keys of one bone are consecutive: the key after an interval's opening key closes it.
struct iAnimSKBKey {
    be<uint16_t> TimeIndex;
    be<int16_t> Quat[4]; // x, y, z, w, times 32767
    be<int16_t> Tran[3]; // divided by the axis scale
};
static_assert(sizeof(iAnimSKBKey) == 16);

void iAnimInit();

// True when size bytes at data hold sound SKB data: header, keys, times and interval table
// inside the bytes, at most IANIM_MAX_BONES bones, at least one time, times ascending (equal
// neighbours allowed) from 0 with their 30 Hz samples inside an int, every key's time
// index a time, every interval-table entry a key whose next key also exists (two keys per
// bone for data with a single time). Data without the magic is not SKB data: false.
bool iAnimSKBCheck(const void* data, uint32_t size);

// Bones of the data; 0 when it is not SKB data.
uint32_t iAnimBoneCount(void* data);
// The last time, in seconds; 0 when it is not SKB data.
float iAnimDuration(void* data);

// The pose at time (clamped to the data) into translations and rotations: all bones, bone 0
// alone with IANIM_EVAL_ROOT_ONLY, without bone 0 with IANIM_EVAL_SKIP_ROOT.
void iAnimEval(void* data, float time, uint32_t flags, xVec3* translations, xQuat* rotations);
void iAnimEvalSKB(iAnimSKBHeader* data, float time, uint32_t flags, xVec3* translations,
                  xQuat* rotations);

// Blends pose 1 toward pose 2 over count bones into out (which may be either input). The
// weight is clamp(blendTime * blendRate, 0, 1), or per bone from fadeTable (two u16 per
// bone: delay and rate, both in 1/1024), times boneWeights[i] when given. A negative
// blendTime reverses the weight; without q2, pose 2 is the neutral pose and the weight is
// reversed as well. Null t1/outT or q1/outQ skip translations or rotations.
void iAnimBlend(float blendTime, float blendRate, uint16_t* fadeTable, float* boneWeights,
                uint32_t count, xVec3* t1, xQuat* q1, xVec3* t2, xQuat* q2, xVec3* outT,
                xQuat* outQ);

// Root-motion helpers; they need data with at least two times (with one they do nothing and
// return 0). The output arrays hold max entries; _iAnimSKBNumExtract is what they can write.
uint32_t _iAnimSKBNumExtract(iAnimSKBHeader* data, uint32_t bone);
// Samples the bone's translation on the axes whose axes[i] is non-zero (the others read 0)
// at 30 Hz, filling gaps between keys linearly, and zeroes those axes in its keys. Returns
// the samples written.
uint32_t _iAnimSKBExtractTranslateAxis(iAnimSKBHeader* data, uint32_t bone, xVec3* out, int max,
                                       uint8_t* axes);
uint32_t _iAnimSKBExtractTranslate(iAnimSKBHeader* data, uint32_t bone, xVec3* out, int max);
// Samples the bone's yaw (kept continuous across whole turns) and takes it out of its keys.
uint32_t _iAnimSKBExtractYaw(iAnimSKBHeader* data, uint32_t bone, float* out, int max);
// Adds start + (end - start) * (key time fraction) to the bone's translations on every axis
// where start and end are not both 0, widening the axis scale to fit the new values in 16
// bits when they need it (and requantising the other bones' keys).
void _iAnimSKBAdjustTranslate(iAnimSKBHeader* data, uint32_t bone, float* start, float* end);
// Turns the bone's keys about Y by startYaw + (endYaw - startYaw) * (key time fraction).
void _iAnimSKBAdjustYaw(iAnimSKBHeader* data, uint32_t bone, float startYaw, float endYaw);
// The heading of q about Y, in [0, 2pi).
float QuatToYaw(xQuat* q);
