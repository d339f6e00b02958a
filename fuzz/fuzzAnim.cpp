// Animation data: the asset's check, then (for data it keeps) the pose at a few times and
// the size queries, as the animation player uses it.
#include "core/math/xQuat.h"
#include "core/math/xVec3.h"
#include "fuzz/fuzzHost.h"
#include "game/zAssetTypes.h"
#include "platform/anim/iAnim.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnOnce();
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t out = 0;
    void* kept = Anim_Read(nullptr, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    if (kept == nullptr || !iAnimSKBCheck(kept, out))
        return 0;
    static xVec3 tran[IANIM_MAX_BONES];
    static xQuat rot[IANIM_MAX_BONES];
    iAnimBoneCount(kept);
    const float end = iAnimDuration(kept);
    for (float t : {-1.0f, 0.0f, end * 0.37f, end, end + 1.0f})
        iAnimEval(kept, t, 0, tran, rot);
    return 0;
}
