#include "core/pack/xST.h"

#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "platform/file/iFile.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

namespace {

int sStartCount;
const PKRAssetType* sTypes;
st_PACKER_READ_FUNCS* sFuncs;

xSTScene sScenes[XST_MAX_SCENES];
uint32_t sUsedMask; // bit i: slot i is taken

// "_" and at most two characters of the code.
char sLocSuffix[4] = "_US";
int sLocIndex;

// Why the last open of a pack of each kind failed or gave no pack, for the callers that
// cannot go on without it.
struct openFailure {
    uint32_t id;
    char text[2 * XST_PATH_SIZE + 64];
};
openFailure sLastFailure[4];

// A new boot lays memory out afresh: the packs the slots held are gone, and the service
// is not started until the new run starts it (a run switched off mid-scene never shut it
// down, and its count would make the next run's start keep that run's type table).
void forgetSlots() {
    sStartCount = 0;
    sTypes = nullptr;
    sFuncs = nullptr;
    std::memset(sScenes, 0, sizeof(sScenes));
    sUsedMask = 0;
    std::memset(sLastFailure, 0, sizeof(sLastFailure));
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetSlots);

void noteFailure(uint32_t id, int kind, const char* fmt, const char* a, const char* b = "") {
    openFailure& f = sLastFailure[kind & 3];
    f.id = id;
    std::snprintf(f.text, sizeof(f.text), fmt, a, b);
}

bool slotUsed(int i) {
    return (sUsedMask >> i) & 1;
}

// The slots that hold an open pack, in slot order.
template <typename Fn> void forOpenPacks(Fn fn) {
    for (int i = 0; i < XST_MAX_SCENES; i++)
        if (slotUsed(i) && sScenes[i].spkg && !fn(sScenes[i].spkg, sScenes[i]))
            return;
}

xSTScene* takeSlot() {
    for (int i = 0; i < XST_MAX_SCENES; i++) {
        if (!slotUsed(i)) {
            sUsedMask |= 1u << i;
            std::memset(&sScenes[i], 0, sizeof(xSTScene));
            sScenes[i].lockid = i;
            return &sScenes[i];
        }
    }
    return nullptr;
}

void freeSlot(xSTScene* s) {
    int i = s->lockid;
    std::memset(s, 0, sizeof(xSTScene));
    sUsedMask &= ~(1u << i);
}

xSTScene* findSlot(uint32_t id, int kind) {
    for (int i = 0; i < XST_MAX_SCENES; i++)
        if (slotUsed(i) && sScenes[i].scnid == id && (sScenes[i].kind & 3) == (kind & 3))
            return &sScenes[i];
    return nullptr;
}

// The scene code as file-name text. Scene ids come from data (portals, the INI file), so
// only letters, digits and "_" may reach a file name: anything else could lead the name
// into another folder. A code shorter than four characters ends at its first zero byte.
bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool sceneCodeText(uint32_t id, char out[5]) {
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((id >> shift) & 0xFF);
        if (c == '\0')
            break;
        if (!nameChar(c))
            return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return n > 0;
}

bool isRootOnlyPack(uint32_t id) {
    return id == xFourCC('B', 'O', 'O', 'T') || id == xFourCC('P', 'L', 'A', 'T') ||
           id == xFourCC('D', 'E', 'M', 'O') || id == xFourCC('F', 'O', 'N', 'T');
}

// A pack on the disc that cannot be read gives the scene nothing to run on.
[[noreturn]] void haltUnreadable(const char* file, int32_t offset) {
    char text[XST_PATH_SIZE + 96];
    std::snprintf(text, sizeof(text),
                  "xST: pack %s could not be read (read error at offset %d); nothing of it loaded",
                  file, offset);
    OSHalt(text);
}

// Copies the name into the slot and asks the reader to open it. `mustExist` checks the
// file first, as the folder try does. Without `cltver` the file is only looked for.
bool tryOpen(xSTScene* s, const char* name, bool mustExist, int open_flags, int32_t* cltver) {
    if (std::strlen(name) >= sizeof(s->fnam))
        return false;
    std::snprintf(s->fnam, sizeof(s->fnam), "%s", name);
    if ((mustExist || cltver == nullptr) && !iFileExists(s->fnam, open_flags))
        return false;
    if (cltver == nullptr)
        return true;
    s->spkg = sFuncs->Init(s->userdata, s->fnam, 0, cltver, sTypes, open_flags);
    if (!s->spkg && PKRLastOpenReadError() >= 0)
        haltUnreadable(s->fnam, PKRLastOpenReadError());
    return s->spkg != nullptr;
}

bool openPack(xSTScene* s, uint32_t id, int kind, int open_flags, const char* path,
              int32_t* cltver) {
    const char* ext = (kind == XST_KIND_HOP) ? ".HOP" : ".VJP";
    const char* suffix = (kind == XST_KIND_LOC) ? sLocSuffix : "";
    bool folderFirst = (kind == XST_KIND_HOP) || !isRootOnlyPack(id);
    bool usePath = (open_flags & XST_OPEN_USE_PATH) && path;

    char code[5];
    if (!sceneCodeText(id, code)) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%08X", static_cast<unsigned>(id));
        noteFailure(id, kind, "scene code %s names no pack file%s", hex);
        return false;
    }
    for (const char* c = suffix; *c; c++)
        if (!nameChar(*c))
            return false;
    char name[XST_PATH_SIZE];
    char first[XST_PATH_SIZE] = "";
    if (folderFirst) {
        if (usePath) {
            if (tryOpen(s, path, true, open_flags, cltver))
                return true;
        } else {
            std::snprintf(name, sizeof(name), "%.2s/%s%s%s", code, code, suffix, ext);
            if (tryOpen(s, name, true, open_flags, cltver))
                return true;
        }
        std::snprintf(first, sizeof(first), "%s", s->fnam);
    }
    std::snprintf(name, sizeof(name), "%s%s%s", code, suffix, ext);
    if (tryOpen(s, name, false, open_flags, cltver))
        return true;
    if (first[0] != '\0')
        noteFailure(id, kind, "%s: no such pack file (nor %s)", first, name);
    else
        noteFailure(id, kind, "%s: no such pack file", name);
    return false;
}

// An open that gave no pack (the reader found no table of contents it accepts) is said
// once, naming the file; nothing of it is used.
void reportRefused(const xSTScene* s, int open_flags) {
    tag_xFile file;
    bool empty = false;
    if (iFileOpen(s->fnam, open_flags, &file) == 0) {
        empty = iFileGetSize(&file) == 0;
        iFileClose(&file);
    }
    noteFailure(s->scnid, s->kind, "%s: %s", s->fnam,
                empty ? "the file is empty" : "not a pack (its table of contents is refused)");
    OSReport("xST: %s; nothing of it is used\n", sLastFailure[s->kind & 3].text);
}

} // namespace

int xSTStartup(const PKRAssetType* types) {
    if (sStartCount++ == 0) {
        sTypes = types;
        std::memset(sScenes, 0, sizeof(sScenes));
        std::memset(sLastFailure, 0, sizeof(sLastFailure));
        sUsedMask = 0;
        PKRStartup();
        sFuncs = PKRGetReadFuncs(1);
    }
    return sStartCount;
}

int xSTShutdown() {
    if (sStartCount == 0)
        return 0;
    if (--sStartCount == 0) {
        sTypes = nullptr;
        std::memset(sScenes, 0, sizeof(sScenes));
        sUsedMask = 0;
        PKRShutdown();
        sFuncs = nullptr;
    }
    return sStartCount;
}

int xSTPreLoadScene(uint32_t id, void* userdata, int kind, int open_flags, const char* path) {
    if (!sFuncs)
        return 0;
    xSTScene* s = takeSlot();
    if (!s)
        return 0;
    s->scnid = id;
    s->userdata = userdata;
    s->kind = kind;

    int32_t cltver = 0;
    int k = kind & 3;
    if (k == 0 || !openPack(s, id, k, open_flags, path, &cltver)) {
        freeSlot(s);
        return 0;
    }
    if (cltver < 0)
        reportRefused(s, open_flags);
    // A pack whose client version is 0 cannot report success through the result, so it is
    // treated as a failed open rather than left open behind a "failed" answer.
    if (cltver == 0) {
        sFuncs->Done(s->spkg);
        freeSlot(s);
        return 0;
    }
    return cltver;
}

bool xSTPackExists(uint32_t id, int kind) {
    xSTScene probe{};
    probe.scnid = id;
    probe.kind = kind;
    const int k = kind & 3;
    return k != 0 && openPack(&probe, id, k, 0, nullptr, nullptr);
}

int xSTQueueSceneAssets(uint32_t id, int kind) {
    xSTScene* s = findSlot(id, kind);
    if (!s || !s->spkg || !sFuncs)
        return 0;
    // Queueing does nothing in the reader: every pending layer of every open pack is
    // found by the load steps.
    sFuncs->LoadLayer(s->spkg, PKR_LTYPE_DEFAULT);
    return 1;
}

float xSTLoadStep(uint32_t) {
    int more = PKRLoadStep();
    iTRCDisk::TRCCheck();
    iFileAsyncService();
    // A read error ended some pack's loading: the scene plays on with what loaded, unless
    // not one of the pack's layers did.
    if (!more)
        forOpenPacks([](st_PACKER_READ_DATA* pkg, const xSTScene& s) {
            if (pkg->readerr && pkg->layersok == 0)
                haltUnreadable(s.fnam, pkg->errpos);
            return true;
        });
    // Just above 1.0, so that a loop running while the result is below 1.0 surely ends.
    return more ? 0.0f : 1.00001f;
}

bool xSTPackLoaded(uint32_t id, int kind) {
    const xSTScene* s = findSlot(id, kind);
    if (s == nullptr || s->spkg == nullptr)
        return false;
    const st_PACKER_READ_DATA* pkg = s->spkg;
    const bool nothingInFile = pkg->asstoc.cnt > 0 && pkg->cutassets >= pkg->asstoc.cnt;
    return pkg->cltver > 0 && !(pkg->readerr && pkg->layersok == 0) && !nothingInFile;
}

const char* xSTWhyNotLoaded(uint32_t id, int kind) {
    static char text[XST_PATH_SIZE + 64];
    const xSTScene* s = findSlot(id, kind);
    if (s != nullptr && s->spkg != nullptr && s->spkg->readerr && s->spkg->layersok == 0) {
        std::snprintf(text, sizeof(text), "%s: could not be read (read error at offset %d)",
                      s->fnam, static_cast<int>(s->spkg->errpos));
        return text;
    }
    if (s != nullptr && s->spkg != nullptr && s->spkg->asstoc.cnt > 0 &&
        s->spkg->cutassets >= s->spkg->asstoc.cnt) {
        std::snprintf(text, sizeof(text), "%s: cut short at %d bytes, before any of its assets",
                      s->fnam, static_cast<int>(s->spkg->filesize));
        return text;
    }
    const openFailure& f = sLastFailure[kind & 3];
    if (f.id == id && f.text[0] != '\0')
        return f.text;
    return "the pack was never opened";
}

void xSTDisconnect(uint32_t id, int kind) {
    xSTScene* s = findSlot(id, kind);
    if (s && s->spkg && sFuncs)
        sFuncs->PkgDisconnect(s->spkg);
}

int xSTSwitchScene(uint32_t id, void* userdata, int (*progress)(void*, float)) {
    static const int order[] = {XST_KIND_LOC, XST_KIND_HOP, XST_KIND_VJP};
    int result = 0;
    for (int kind : order) {
        xSTScene* s = findSlot(id, kind);
        if (!s || !s->spkg || !sFuncs)
            continue;
        if (progress)
            progress(userdata, 0.0f);
        result = sFuncs->SetActive(s->spkg, -1);
        if (progress)
            progress(userdata, 1.0f);
    }
    return result;
}

void xSTUnLoadSceneMany(uint32_t id, int mask) {
    static const struct {
        int bit;
        int kind;
    } order[] = {{1, XST_KIND_VJP}, {4, XST_KIND_LOC}, {2, XST_KIND_HOP}};
    for (const auto& o : order) {
        if (!(mask & o.bit))
            continue;
        xSTScene* s = findSlot(id, o.kind);
        if (!s)
            continue;
        if (s->spkg && sFuncs)
            sFuncs->Done(s->spkg);
        freeSlot(s);
    }
}

void* xSTFindAsset(uint32_t id, uint32_t* size) {
    void* found = nullptr;
    int32_t foundSize = 0;
    if (id != 0) {
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
            int32_t sz = 0;
            found = sFuncs->LoadAsset(pkg, id, nullptr, nullptr, &sz);
            if (found)
                foundSize = sz;
            return found == nullptr;
        });
    }
    if (size)
        *size = found ? static_cast<uint32_t>(foundSize) : 0;
    return found;
}

void* xSTFindAssetOfType(uint32_t id, uint32_t type, uint32_t* size) {
    void* found = nullptr;
    int32_t foundSize = 0;
    if (id != 0) {
        // The pack xSTFindAsset takes the asset from decides, with that pack's type.
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
            int32_t sz = 0;
            void* data = sFuncs->LoadAsset(pkg, id, nullptr, nullptr, &sz);
            if (data == nullptr)
                return true;
            PKRAssetTOCInfo info{};
            if (sFuncs->GetAssetInfo(pkg, id, &info) && info.typeref != nullptr &&
                info.typeref->typetag == type) {
                found = data;
                foundSize = sz;
            }
            return false;
        });
    }
    if (size)
        *size = found ? static_cast<uint32_t>(foundSize) : 0;
    return found;
}

void* xSTFindAssetByType(uint32_t type, int index, uint32_t* size) {
    void* found = nullptr;
    uint32_t foundSize = 0;
    if (index < 0)
        index = 0;
    forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
        int count = sFuncs->AssetCount(pkg, type);
        if (index >= count) {
            index -= count;
            return true;
        }
        found = sFuncs->AssetByType(pkg, type, index, &foundSize);
        return false;
    });
    if (size)
        *size = found ? foundSize : 0;
    return found;
}

int xSTAssetCountByType(uint32_t type) {
    int total = 0;
    forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
        total += sFuncs->AssetCount(pkg, type);
        return true;
    });
    return total;
}

int xSTGetAssetInfo(uint32_t id, PKRAssetTOCInfo* info) {
    int found = 0;
    if (id != 0) {
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
            found = sFuncs->GetAssetInfo(pkg, id, info);
            return !found;
        });
    }
    if (!found && info)
        std::memset(info, 0, sizeof(*info));
    return found;
}

int xSTGetAssetInfoByType(uint32_t type, int index, PKRAssetTOCInfo* info) {
    int found = 0;
    if (index < 0)
        index = 0;
    forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
        int count = sFuncs->AssetCount(pkg, type);
        if (index >= count) {
            index -= count;
            return true;
        }
        found = sFuncs->GetAssetInfoByType(pkg, type, index, info);
        return false;
    });
    if (!found && info)
        std::memset(info, 0, sizeof(*info));
    return found;
}

const char* xSTAssetName(uint32_t id) {
    const char* name = nullptr;
    if (id != 0) {
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene&) {
            name = sFuncs->AssetName(pkg, id);
            return name == nullptr;
        });
    }
    return name;
}

const char* xSTAssetName(const void* data) {
    if (!data)
        return nullptr;
    return xSTAssetName(PKRAssetIDFromInst(data));
}

const char* xST_xAssetID_VJPFullPath(uint32_t id) {
    const char* path = nullptr;
    if (id != 0) {
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene& s) {
            if (sFuncs->PkgHasAsset(pkg, id))
                path = s.fnam;
            return path == nullptr;
        });
    }
    return path;
}

const char* xSTGetAssetInfoInFile(uint32_t id, PKRAssetTOCInfo* info) {
    const char* path = nullptr;
    if (id != 0) {
        forOpenPacks([&](st_PACKER_READ_DATA* pkg, const xSTScene& s) {
            if (sFuncs->PkgHasAsset(pkg, id) && sFuncs->GetAssetInfo(pkg, id, info))
                path = s.fnam;
            return path == nullptr;
        });
    }
    if (!path && info)
        std::memset(info, 0, sizeof(*info));
    return path;
}

void xSTSetLocalizationCode(const char* code) {
    if (!code)
        return;
    std::snprintf(sLocSuffix, sizeof(sLocSuffix), "_%.2s", code);
    for (int i = 0; i < XREGION_CODE_COUNT; i++) {
        if (xStricmp(code, apszRegionCode[i]) == 0) {
            sLocIndex = i;
            break;
        }
    }
}

const char* xSTGetLocalizationCode() {
    return sLocSuffix;
}

int xSTGetLocalizationEnum() {
    return sLocIndex;
}
