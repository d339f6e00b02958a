// Model files through the final boss's set-up of its models: a model that loads is scaled in
// place (vertices, bone spheres, skin translations, spheres), its bone lists are taken with
// and without skin-to-bone matrices for lists shorter and longer than its bones, and its
// porthole material's texture coordinates are mirrored; then it is unloaded.
#include "fuzz/fuzzHost.h"
#include "game/boss/zNMEZorvathRender.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"

#include <vector>

namespace {

// Every texture a material names is found, without pixels, so the porthole is matched by name.
RwTexture* namedTexture(const char* name, const char*) {
    RwTexture* t = RwTextureCreate(nullptr);
    if (t != nullptr)
        RwTextureSetName(t, name);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(64);
    RwTextureCallBackRead was = RwTextureGetReadCallBack();
    RwTextureSetReadCallBack(namedTexture);
    std::vector<uint8_t> bytes(data, data + size);
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    RwTextureSetReadCallBack(was);
    if (atomic == nullptr)
        return 0;
    Zorvath::HackScaleModel(atomic, 2.0f);
    for (RpAtomic* a = atomic; a != nullptr; a = iModelFile_RWMultiAtomic(a)) {
        int bones[4];
        RwMatrix mats[4];
        Zorvath::ExtractBoneInfluence(a, bones, nullptr, 3);
        Zorvath::ExtractBoneInfluence(a, bones, mats, 1);
        Zorvath::ExtractBoneInfluence(a, bones, mats, 4);
        Zorvath::PortholeFlipU(a, "porthole_big_2");
    }
    iModelUnload(atomic);
    return 0;
}
