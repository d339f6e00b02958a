// fuzzseed: writes the fuzz targets' seed inputs from the demo data.
//
//     fuzzseed SOURCE_ROOT BUILD_DIR OUTPUT_DIR
//
// BUILD_DIR is a build whose demo data is written (BUILD_DIR/demo, BUILD_DIR/demo_gen).
// OUTPUT_DIR/NAME receives the seeds of target NAME: the demo packs for "pack" and
// "scene" (and for "scene" DM01 once more, its opening trigger preloading "cin_test", and
// the boss fights DF01 and DK02 with their bosses' records, names and groups damaged, DZ01
// with the ids Zorvath finds on objects of other kinds), the
// INI file for "ini", the pad script for "pad", the assets of every pack
// description as records for "assets" (one input per asset type, and one per pack, and
// Zorvath's offset tables whole and damaged), and
// for "save" a save image written by the serialiser from a player's progress; for "sndbank"
// sample banks of every layout the bank writer knows and the faults it forges; for "sndinfo"
// the demo's sound-info assets, a few the writer makes and the faults it forges; the model,
// texture, animation and credits assets of the descriptions for "model", "texture", "anim"
// and "credits" (the scrambled credits roll of the menu scene), and for "model" a goo sheet
// naming a vertex past its count and a skinned ball naming a bone past its skin's, the cruise bubble's tuning
// asset whole and cut short for "tweak" (and
// for "texture" a small dictionary in each console texture format); and
// for "colltree" collision trees the tree writer builds over a few triangles.
// Both "scene" and "assets" also get the effects' numbers at and past their limits: discs of
// flames, flame emitter boxes, smoke lifetimes and shrapnel tables past their caps.
#include "core/mem/xMemMgr.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/os/hostOS.h"
#include "tools/lib/collTreeWriter.h"
#include "tools/lib/gxTexEncoder.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/offsetTableWriter.h"
#include "tools/lib/sndBankWriter.h"
#include "tools/lib/sndInfoWriter.h"
#include "tools/lib/vjpDesc.h"
#include "tools/lib/vjpWriter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

bool put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    if (!vjpWriteFile((dir / name).string(), bytes)) {
        std::fprintf(stderr, "fuzzseed: cannot write %s\n", (dir / name).c_str());
        return false;
    }
    return true;
}

// The big-endian word at `at` (the caller checks that it lies in the bytes).
uint32_t rd32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) |
           v[at + 3];
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

// One record of the "assets" and "save" inputs: code, 16-bit length, bytes.
void record(std::vector<uint8_t>& out, uint32_t code, const uint8_t* data, size_t size) {
    size = size > 0xFFFF ? 0xFFFF : size;
    be32(out, code);
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), data, data + size);
}

std::string codeName(uint32_t code) {
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8) {
        char c = static_cast<char>(code >> sh);
        s += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    return s;
}


// The asset of a pack by name, or null.
vjpAsset* assetNamed(vjpPack& pack, const std::string& name) {
    for (vjpAsset& a : pack.assets)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Gives an asset another name: its pack id and its record's first word become that name's
// hash, as the pack writer and the scene expect of a record.
void rename(vjpAsset& a, const std::string& name) {
    a.name = name;
    a.id = 0;
    const uint32_t h = xStrHash(name.c_str());
    for (int i = 0; i < 4 && size_t(i) < a.data.size(); i++)
        a.data[size_t(i)] = static_cast<uint8_t>(h >> (24 - 8 * i));
}

void put32At(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++)
        v[at + size_t(i)] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

// Scene packs of the boss fights with their bosses' records damaged, for "scene" (which
// plays any pack as its scene): the frogfish of DF01 with its record cut short (its own
// last word gone, its links dropped, cut inside its head), its tongue's record cut short,
// and with the names it looks up
// ("FF_RUMBLE_MELEE", a rumble emitter; "TONGUE_SPIN", an enemy of the tongue's type) on
// objects of other kinds; Korvish of DK02 with his record cut before his group word and his
// link count past the record, his group word naming a move point, and his group holding
// objects other than move points.
bool damagedScenes(const std::string& stem, const vjpPack& whole, const fs::path& out) {
    bool ok = true;
    auto write = [&](const vjpPack& p, const std::string& name) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!vjpWritePack(p, &bytes, &error, nullptr)) {
            std::fprintf(stderr, "fuzzseed: %s: %s\n", name.c_str(), error.c_str());
            ok = false;
            return;
        }
        ok &= put(out / "scene", name, bytes);
    };
    if (stem == "DF01") {
        vjpPack base = whole;
        vjpAsset* frog = assetNamed(base, "FROG_FISH_NME");
        if (frog == nullptr || frog->data.size() < 100 || frog->data[5] == 0) {
            std::fprintf(stderr, "fuzzseed: DF01: no frogfish record with links\n");
            return false;
        }
        const size_t links = 32 * size_t(frog->data[5]);
        const size_t own = frog->data.size() - links;
        // Its own last word gone, the links kept.
        {
            vjpPack p = base;
            std::vector<uint8_t>& r = assetNamed(p, "FROG_FISH_NME")->data;
            r.erase(r.begin() + long(own) - 4, r.begin() + long(own));
            write(p, "seed-DF01-frog-record-short-1.VJP");
        }
        // Cut before its own word with no links, and cut inside its head with the link count
        // still naming five.
        for (size_t keep : {own - 4, size_t(60)}) {
            vjpPack p = base;
            std::vector<uint8_t>& r = assetNamed(p, "FROG_FISH_NME")->data;
            r.resize(keep);
            if (keep != 60)
                r[5] = 0;
            write(p, keep == 60 ? "seed-DF01-frog-record-short-3.VJP"
                                : "seed-DF01-frog-record-short-2.VJP");
        }
        // The tongue's record cut inside its entity record, and cut before its last word
        // (its model info's id kept).
        if (const vjpAsset* tongue = assetNamed(base, "TONGUE_SPIN");
            tongue != nullptr && tongue->data.size() >= 96) {
            for (size_t keep : {size_t(60), size_t(92)}) {
                vjpPack p = base;
                assetNamed(p, "TONGUE_SPIN")->data.resize(keep);
                write(p, keep == 60 ? "seed-DF01-tongue-record-short-1.VJP"
                                    : "seed-DF01-tongue-record-short-2.VJP");
            }
            // The real tongue renamed out of the way of the names of the wrong kind below.
            rename(*assetNamed(base, "TONGUE_SPIN"), "DF01 TONGUE ELSEWHERE");
        } else {
            std::fprintf(stderr, "fuzzseed: DF01: no tongue record of 96 bytes\n");
            ok = false;
        }
        // "FF_RUMBLE_MELEE" on a counter (the counter's name on the emitter) and "TONGUE_SPIN"
        // on a second frogfish, an enemy of another type than the tongue's.
        {
            vjpPack p = base;
            vjpAsset* melee = assetNamed(p, "FF_RUMBLE_MELEE");
            vjpAsset* deaths = assetNamed(p, "DF01 DEATHS");
            if (melee != nullptr && deaths != nullptr) {
                rename(*melee, "DF01 DEATHS");
                rename(*deaths, "FF_RUMBLE_MELEE");
                vjpAsset twin = *assetNamed(p, "FROG_FISH_NME");
                rename(twin, "TONGUE_SPIN");
                twin.data.resize(own);
                twin.data[5] = 0;
                put32At(twin.data, 44, std::bit_cast<uint32_t>(-3.0f)); // x
                put32At(twin.data, 52, std::bit_cast<uint32_t>(-60.0f)); // z
                for (vjpLayer& l : p.layers)
                    if (std::find(l.assets.begin(), l.assets.end(),
                                  size_t(assetNamed(p, "FROG_FISH_NME") - p.assets.data())) !=
                        l.assets.end()) {
                        l.assets.push_back(p.assets.size());
                        break;
                    }
                p.assets.push_back(twin);
                write(p, "seed-DF01-names-of-the-wrong-kind-1.VJP");
            } else {
                std::fprintf(stderr, "fuzzseed: DF01: no rumble emitter or death counter\n");
                ok = false;
            }
        }
        // "FF_RUMBLE_MELEE" on the rumble itself (the emitter's name on the rumble, so the
        // emitter names itself as its effect) and "TONGUE_SPIN" on a counter.
        {
            vjpPack p = base;
            vjpAsset* melee = assetNamed(p, "FF_RUMBLE_MELEE");
            vjpAsset* rumble = assetNamed(p, "FF_RUMBLE");
            vjpAsset* ended = assetNamed(p, "DF01 STAGE C ENDED");
            if (melee != nullptr && rumble != nullptr && ended != nullptr) {
                rename(*melee, "FF_RUMBLE");
                rename(*rumble, "FF_RUMBLE_MELEE");
                rename(*ended, "TONGUE_SPIN");
                write(p, "seed-DF01-names-of-the-wrong-kind-2.VJP");
            } else {
                std::fprintf(stderr, "fuzzseed: DF01: no rumble or stage counter\n");
                ok = false;
            }
        }
    } else if (stem == "DZ01") {
        // Zorvath's arena with the ids the fight finds on objects of other kinds: each
        // deflector's id on its button and the button's on the deflector; then the figure's
        // on a counter, the bucket collider's on the beam script and the breakable's on the
        // cutscene manager (each swapped with the other's).
        auto swapIds = [](vjpAsset& a, vjpAsset& b) {
            const uint32_t ia = a.id != 0 ? a.id : xStrHash(a.name.c_str());
            const uint32_t ib = b.id != 0 ? b.id : xStrHash(b.name.c_str());
            a.id = ib;
            b.id = ia;
            if (a.data.size() >= 4)
                put32At(a.data, 0, ib);
            if (b.data.size() >= 4)
                put32At(b.data, 0, ia);
        };
        vjpPack p = whole;
        bool found = true;
        for (int i = 1; i <= 5 && found; i++) {
            vjpAsset* d = assetNamed(p, "DZ01 DEFLECTOR " + std::to_string(i));
            vjpAsset* b = assetNamed(p, "DZ01 BUTTON " + std::to_string(i));
            found = d != nullptr && b != nullptr;
            if (found)
                swapIds(*d, *b);
        }
        if (found)
            write(p, "seed-DZ01-deflectors-of-the-wrong-kind.VJP");
        vjpPack q = whole;
        const char* pairs[][2] = {{"wumb", "DZ01 DEATHS"},
                                  {"DZ01 BUCKET COLLIDER", "beam_script"},
                                  {"DZ01 BREAKABLE", "DZ01 STAGE3 CUTSCENE"}};
        for (const auto& pair : pairs) {
            vjpAsset* a = assetNamed(q, pair[0]);
            vjpAsset* b = assetNamed(q, pair[1]);
            if (a == nullptr || b == nullptr) {
                found = false;
                break;
            }
            swapIds(*a, *b);
        }
        if (found)
            write(q, "seed-DZ01-fixed-ids-of-the-wrong-kind.VJP");
        else
            std::fprintf(stderr, "fuzzseed: DZ01: the arena's objects are not all there\n");
        ok &= found;
    } else if (stem == "DK02") {
        vjpAsset* kor = assetNamed(const_cast<vjpPack&>(whole), "KORVISH_ENEMY_01");
        if (kor == nullptr || kor->data.size() < 112 + 32 * size_t(kor->data[5])) {
            std::fprintf(stderr, "fuzzseed: DK02: no Korvish record of 112 bytes\n");
            return false;
        }
        const size_t own = kor->data.size() - 32 * size_t(kor->data[5]);
        // Cut before his group word (the links kept), and his link count past the record.
        {
            vjpPack p = whole;
            std::vector<uint8_t>& r = assetNamed(p, "KORVISH_ENEMY_01")->data;
            r.erase(r.begin() + 100, r.begin() + long(own));
            write(p, "seed-DK02-boss-record-cut-before-104.VJP");
        }
        {
            vjpPack p = whole;
            std::vector<uint8_t>& r = assetNamed(p, "KORVISH_ENEMY_01")->data;
            r[5] = static_cast<uint8_t>(r[5] + 6);
            write(p, "seed-DK02-boss-record-links-past-its-end.VJP");
        }
        // His group word naming a move point.
        {
            vjpPack p = whole;
            std::vector<uint8_t>& r = assetNamed(p, "KORVISH_ENEMY_01")->data;
            put32At(r, 100, xStrHash("DK02 EVADE A"));
            write(p, "seed-DK02-group-names-a-move-point.VJP");
        }
        // His group holding a counter and himself among its move points.
        {
            vjpPack p = whole;
            vjpAsset* group = assetNamed(p, "DK02 EVADE POINTS");
            if (group != nullptr && group->data.size() >= 28) {
                put32At(group->data, 16, xStrHash("DK02 STAGES ENDED"));
                put32At(group->data, 20, xStrHash("KORVISH_ENEMY_01"));
                write(p, "seed-DK02-group-of-the-wrong-kind.VJP");
            } else {
                std::fprintf(stderr, "fuzzseed: DK02: no evade group of four\n");
                ok = false;
            }
        }
    }
    return ok;
}

// ---- Numbers at and past the effects' limits ----

void putF32At(std::vector<uint8_t>& v, size_t at, float f) {
    put32At(v, at, std::bit_cast<uint32_t>(f));
}

// A fragment's 24-byte head and a location (40 bytes) at the model's origin.
void fragHead(std::vector<uint8_t>& v, uint32_t type, uint32_t id, float life, float delay) {
    for (uint32_t w : {type, id, 0u, 0u})
        be32(v, w);
    be32(v, std::bit_cast<uint32_t>(life));
    be32(v, std::bit_cast<uint32_t>(delay));
}
void fragLoc(std::vector<uint8_t>& v) {
    v.insert(v.end(), 40, 0);
}

// Shrapnel fragments: a sound (68 bytes) that waits `delay`, a particle record (504 bytes)
// with no emitter, and a fire (92 bytes) of the given disc radius and flame size.
void soundFrag(std::vector<uint8_t>& v, uint32_t id, float delay) {
    fragHead(v, 6, id, 1.0f, delay);
    be32(v, 0);
    fragLoc(v);
}
void particleFrag(std::vector<uint8_t>& v, uint32_t id) {
    fragHead(v, 3, id, 1.0f, 0.0f);
    fragLoc(v);
    fragLoc(v);
    v.insert(v.end(), 388 + 12, 0);
}
void fireFrag(std::vector<uint8_t>& v, uint32_t id, float radius, float size) {
    fragHead(v, 10, id, 1.0f, 0.0f);
    fragLoc(v);
    be32(v, 0x1);
    for (float f : {radius, size, 2.0f, 0.5f})
        be32(v, std::bit_cast<uint32_t>(f));
    v.insert(v.end(), 8, 0);
}

// A "SHRP" record: count, the id of its name, the run-time word, then the fragments.
std::vector<uint8_t> shrpRecord(const std::string& name, uint32_t count,
                                const std::vector<uint8_t>& frags) {
    std::vector<uint8_t> v;
    be32(v, count);
    be32(v, xStrHash(name.c_str()));
    be32(v, 0);
    v.insert(v.end(), frags.begin(), frags.end());
    return v;
}

// Shrapnel tables past the scene's caps, in this order: 130 particle records (the table
// keeps settings for 128), fire fragments with tiny, huge and non-finite discs, 1,100
// fragment records between two assets (it holds 1,024) and 130 assets (it holds 128).
std::vector<vjpAsset> shrapnelPastCaps() {
    std::vector<vjpAsset> list;
    auto add = [&](const std::string& name, uint32_t count, const std::vector<uint8_t>& frags) {
        vjpAsset a;
        a.name = name;
        a.type = xFourCC('S', 'H', 'R', 'P');
        a.data = shrpRecord(name, count, frags);
        list.push_back(a);
    };
    std::vector<uint8_t> puffs;
    for (uint32_t i = 0; i < 130; i++)
        particleFrag(puffs, i + 1);
    add("LIMITS PARTICLES", 130, puffs);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> fires;
    const float discs[][2] = {{5.0f, 0.0001f}, {5.0f, 1e-30f}, {1e30f, 1.0f}, {nan, 1.0f},
                              {inf, 1.0f},     {5.0f, 0.0f},   {5.0f, -1.0f}, {5.0f, nan}};
    for (uint32_t i = 0; i < 8; i++)
        fireFrag(fires, i + 1, discs[i][0], discs[i][1]);
    add("LIMITS FIRES", 8, fires);
    for (int k = 0; k < 2; k++) {
        std::vector<uint8_t> f;
        for (uint32_t i = 0; i < 550; i++)
            soundFrag(f, i + 1, 100.0f);
        add("LIMITS RECORDS " + std::to_string(k), 550, f);
    }
    // Last, so that the particle and record caps are reached before this one.
    for (int i = 0; i < 130; i++) {
        std::vector<uint8_t> f;
        soundFrag(f, 1, 100.0f);
        add("LIMITS SHRAPNEL " + std::to_string(i), 1, f);
    }
    return list;
}

// DM01 played by the "scene" target with the effects' numbers at and past their limits. The
// fire trigger's link fires at scene prepare (87) instead of on the player's entry, so that in
// every reset the target plays the emitter is switched on with its box, and a second link
// bursts "LIMITS FIRE DISC" (469 Launch Shrapnel) from the struck kelp: one fire fragment
// laying a disc of flames of the given radius and flame size. The chimney smoke's lifetimes
// and rate, and the shrapnel tables above, come with each.
bool limitScenes(const std::string& stem, const vjpPack& whole, const fs::path& out) {
    if (stem != "DM01")
        return true;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    vjpPack base = whole;
    vjpAsset* trigger = assetNamed(base, "FIRE TRIGGER");
    vjpAsset* emitter = assetNamed(base, "FIRE EMITTER");
    vjpAsset* smoke = assetNamed(base, "GOAL SMOKE");
    vjpAsset* crate = assetNamed(base, "PROPS CRATE SHRAPNEL");
    if (trigger == nullptr || trigger->data.size() < 32 || emitter == nullptr ||
        emitter->data.size() < 0x44 || smoke == nullptr || smoke->data.size() < 0x80 ||
        crate == nullptr) {
        std::fprintf(stderr, "fuzzseed: DM01: the fire corner, chimney or crate is not there\n");
        return false;
    }
    std::vector<uint8_t>& link = trigger->data;
    link[link.size() - 32] = 0;
    link[link.size() - 31] = 87;
    link[5] = 2;
    be32(link, (87u << 16) | 469u);
    be32(link, xStrHash("FIRE KELP STRUCK"));
    for (int k = 0; k < 4; k++)
        be32(link, 0);
    be32(link, xStrHash("LIMITS FIRE DISC"));
    be32(link, 0);
    const size_t crateAt = size_t(crate - base.assets.data());
    struct variant {
        const char* name;
        float flameSize, discRadius;  // the fire fragment's
        float box[3];                 // the emitter's
        float lifeMin, lifeMax, rate; // the chimney smoke's
    } variants[] = {
        {"disc-tiny-flames", 0.0001f, 5.0f, {10, 2, 3}, 0.0f, -1.0f, 600.0f},
        {"box-past-32-bits", 0.4f, 1.8f, {536870976.0f, 2, 1}, nan, inf, 600.0f},
        {"disc-ratio-past-int", 1e-30f, 5.0f, {1e30f, 2, 3}, -1.0f, -1.0f, 1e30f},
        {"disc-huge", 1.0f, 1e30f, {nan, 2, 3}, inf, inf, nan},
        {"disc-not-finite", nan, inf, {3, 2, nan}, 1e-40f, 2.0f, 10.0f},
        {"disc-negative", -1.0f, -5.0f, {-inf, 2, -5}, -inf, -inf, -5.0f},
    };
    bool ok = true;
    for (const variant& v : variants) {
        vjpPack p = base;
        std::vector<uint8_t> fire;
        fireFrag(fire, 1, v.discRadius, v.flameSize);
        vjpAsset disc;
        disc.name = "LIMITS FIRE DISC";
        disc.type = xFourCC('S', 'H', 'R', 'P');
        disc.data = shrpRecord(disc.name, 1, fire);
        // The disc first (within the caps), then the tables past them, in the crate's layer.
        std::vector<vjpAsset> shrapnel = shrapnelPastCaps();
        shrapnel.insert(shrapnel.begin(), disc);
        for (vjpLayer& l : p.layers)
            if (std::find(l.assets.begin(), l.assets.end(), crateAt) != l.assets.end()) {
                for (const vjpAsset& a : shrapnel) {
                    l.assets.push_back(p.assets.size());
                    p.assets.push_back(a);
                }
                break;
            }
        std::vector<uint8_t>& e = assetNamed(p, "FIRE EMITTER")->data;
        for (int k = 0; k < 3; k++)
            putF32At(e, 0x2C + 4 * size_t(k), v.box[k]);
        std::vector<uint8_t>& sm = assetNamed(p, "GOAL SMOKE")->data;
        putF32At(sm, 0x44, v.rate);
        putF32At(sm, 0x48, v.lifeMin);
        putF32At(sm, 0x4C, v.lifeMax);
        std::vector<uint8_t> bytes;
        std::string error;
        const std::string name = std::string("seed-DM01-limits-") + v.name + ".VJP";
        if (!vjpWritePack(p, &bytes, &error, nullptr)) {
            std::fprintf(stderr, "fuzzseed: %s: %s\n", name.c_str(), error.c_str());
            ok = false;
            continue;
        }
        ok &= put(out / "scene", name, bytes);
    }
    return ok;
}

// The same limits as records of the "assets" target: flame emitters burning from set-up with
// vast, non-finite and negative boxes, the chimney smoke with lifetimes and rates that are
// zero, negative, tiny, huge or no number, and the shrapnel tables past their caps (as many
// as the target's 64 records hold: the record and particle caps).
bool limitAssets(const std::vector<vjpAsset>& dyna, const fs::path& out) {
    const uint32_t dynaType = xFourCC('D', 'Y', 'N', 'A');
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> smoke;
    for (const vjpAsset& a : dyna)
        if (a.data.size() >= 0x80 && rd32(a.data, 8) == xStrHash("effect:smoke_emitter"))
            smoke = a.data;
    if (smoke.empty()) {
        std::fprintf(stderr, "fuzzseed: no smoke emitter in the demo\n");
        return false;
    }
    bool ok = true;
    auto keep = [&](const std::string& name, const std::vector<uint8_t>& input) {
        ok &= put(out / "assets", "seed-" + name, input);
    };
    {
        std::vector<uint8_t> input;
        const float boxes[][3] = {{1e30f, 2, 3}, {536870976.0f, 2, 1}, {nan, 2, 3}, {3, 2, nan},
                                  {inf, 2, inf}, {-5, 2, 3},           {0, 0, 0},   {1, 2, 1e30f}};
        uint32_t id = 0x4C460001;
        for (const auto& box : boxes) {
            std::vector<uint8_t> v;
            be32(v, id++);
            v.push_back(78);
            v.push_back(0);
            v.push_back(0);
            v.push_back(1);
            be32(v, xStrHash("game_object:flame_emitter"));
            be32(v, 0x00010000);
            be32(v, 0x2); // burning from set-up
            for (float f : {1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, box[0], box[1], box[2]})
                be32(v, std::bit_cast<uint32_t>(f));
            be32(v, 0);
            be32(v, 0);
            be32(v, 0);
            record(input, dynaType, v.data(), v.size());
        }
        keep("limits-flame-emitter-boxes", input);
    }
    {
        std::vector<uint8_t> input;
        const float rows[][3] = {{0, 0, 600},         {-1, -1, 600},         {nan, nan, 600},
                                 {inf, inf, 600},     {1e-40f, 1e-40f, 600}, {1, -1, 600},
                                 {2.5f, 3.5f, 1e30f}, {2.5f, 3.5f, nan},     {2.5f, 3.5f, -inf}};
        uint32_t id = 0x4C530001;
        for (const auto& r : rows) {
            std::vector<uint8_t> v = smoke;
            put32At(v, 0, id++);
            v[5] = 0; // no links
            v.resize(0x80);
            put32At(v, 0x10, 1); // on
            putF32At(v, 0x44, r[2]);
            putF32At(v, 0x48, r[0]);
            putF32At(v, 0x4C, r[1]);
            record(input, dynaType, v.data(), v.size());
        }
        keep("limits-smoke-lifetimes", input);
    }
    {
        std::vector<uint8_t> records, particles, fires;
        for (const vjpAsset& a : shrapnelPastCaps()) {
            std::vector<uint8_t>* into = a.name.rfind("LIMITS RECORDS", 0) == 0 ? &records
                                         : a.name == "LIMITS PARTICLES"         ? &particles
                                         : a.name == "LIMITS FIRES"             ? &fires
                                                                                : nullptr;
            if (into != nullptr)
                record(*into, a.type, a.data.data(), a.data.size());
        }
        keep("limits-shrapnel-records", records);
        keep("limits-shrapnel-particles", particles);
        keep("limits-shrapnel-fires", fires);
    }
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzzseed SOURCE_ROOT BUILD_DIR OUTPUT_DIR\n");
        return 2;
    }
    const fs::path src = argv[1], build = argv[2], out = argv[3];
    const fs::path demo = build / "demo";
    bool ok = true;

    for (const auto& e : fs::recursive_directory_iterator(demo)) {
        if (!e.is_regular_file())
            continue;
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        std::vector<uint8_t> bytes = readAll(e.path());
        if (ext == ".VJP") {
            ok &= put(out / "pack", "seed-" + name, bytes);
            ok &= put(out / "scene", "seed-" + name, bytes);
            // DM01 once more with its scene-prepare trigger preloading "cin_test" in place of
            // the opening cutscene, so that the scene's frames play that cutscene's effect
            // table: the link's event pair (87 ScenePrepare -> 190 Preload) and its target.
            if (name == "DM01.VJP") {
                std::vector<uint8_t> cin = bytes;
                const uint32_t from = xStrHash("CUTSCENE INTRO");
                const uint32_t to = xStrHash("CUTSCENE CIN TEST");
                bool found = false;
                for (size_t at = 0; at + 8 <= cin.size() && !found; at++) {
                    if (rd32(cin, at) != ((87u << 16) | 190u) || rd32(cin, at + 4) != from)
                        continue;
                    for (int k = 0; k < 4; k++)
                        cin[at + 4 + size_t(k)] = static_cast<uint8_t>(to >> (24 - 8 * k));
                    found = true;
                }
                if (found)
                    ok &= put(out / "scene", "seed-DM01-cin_test.VJP", cin);
            }
        } else if (ext == ".INI") {
            ok &= put(out / "ini", "seed-" + name, bytes);
        } else if (ext == ".PAD") {
            ok &= put(out / "pad", "seed-" + name, bytes);
        }
    }

    // Assets: every description's assets as records, by type and by pack.
    std::map<uint32_t, std::vector<uint8_t>> byType;
    std::map<uint32_t, std::vector<uint8_t>> firstOf; // the first asset of each type
    std::vector<vjpAsset> allDyna; // the dynamic assets, to find kinds by their type name
    std::vector<uint8_t> shockwave; // the explosion's model, "fx_shockwave.dff"
    std::map<std::string, std::vector<uint8_t>> named; // model infos and move points by name
    for (const auto& e : fs::directory_iterator(src / "data/demo/packs")) {
        if (e.path().extension() != ".txt")
            continue;
        std::vector<uint8_t> text = readAll(e.path());
        vjpPack pack;
        std::string error;
        if (!vjpParseDescription(std::string(text.begin(), text.end()),
                                 e.path().parent_path().string(), &pack, &error, nullptr,
                                 (build / "demo_gen").string())) {
            std::fprintf(stderr, "fuzzseed: %s: %s\n", e.path().c_str(), error.c_str());
            ok = false;
            continue;
        }
        ok &= limitScenes(e.path().stem().string(), pack, out);
        ok &= damagedScenes(e.path().stem().string(), pack, out);
        std::vector<uint8_t> all;
        const std::map<uint32_t, std::string> single = {{xFourCC('M', 'O', 'D', 'L'), "model"},
                                                        {xFourCC('R', 'W', 'T', 'X'), "texture"},
                                                        {xFourCC('A', 'N', 'I', 'M'), "anim"},
                                                        {xFourCC('C', 'R', 'D', 'T'), "credits"}};
        for (const vjpAsset& a : pack.assets) {
            auto target = single.find(a.type);
            if (target != single.end())
                ok &=
                    put(out / target->second, "seed-" + codeName(xStrHash(a.name.c_str())), a.data);
            // The cruise bubble's tuning asset, whole and cut inside its parameter list.
            if (a.type == xFourCC('M', 'I', 'N', 'F') && a.name == "cruise_bubble_bind.MINF") {
                ok &= put(out / "tweak", "seed-demo", a.data);
                std::vector<uint8_t> cut(a.data.begin(), a.data.end() - 3);
                ok &= put(out / "tweak", "seed-demo-cut", cut);
            }
            // A turret ball's model cut short, inside its chunks and inside its header.
            if (a.type == xFourCC('M', 'O', 'D', 'L') && a.name == "fx_tur_v2_lavarock.dff") {
                std::vector<uint8_t> cuts;
                for (size_t keep : {a.data.size() - 1, a.data.size() / 2, size_t(12)})
                    if (keep < a.data.size())
                        record(cuts, a.type, a.data.data(), keep);
                ok &= put(out / "assets", "seed-cut-lavarock", cuts);
            }
            // A spit puddle's model cut short, one byte short, to half and inside its header.
            if (a.type == xFourCC('M', 'O', 'D', 'L') && a.name == "fx_fling_v1_puddle.dff") {
                std::vector<uint8_t> cuts;
                for (size_t keep : {a.data.size() - 1, a.data.size() / 2, size_t(12)})
                    if (keep < a.data.size())
                        record(cuts, a.type, a.data.data(), keep);
                ok &= put(out / "assets", "seed-cut-puddle", cuts);
            }
            record(all, a.type, a.data.data(), a.data.size());
            record(byType[a.type], a.type, a.data.data(), a.data.size());
            firstOf.emplace(a.type, a.data);
            if (a.type == xFourCC('D', 'Y', 'N', 'A'))
                allDyna.push_back(a);
            if (a.type == xFourCC('M', 'O', 'D', 'L') && a.name == "fx_shockwave.dff")
                shockwave = a.data;
            if (a.type == xFourCC('M', 'I', 'N', 'F') || a.type == xFourCC('M', 'V', 'P', 'T'))
                named.emplace(a.name, a.data);
        }
        ok &= put(out / "assets", "seed-" + e.path().stem().string(), all);
    }
    for (const auto& [type, bytes] : byType)
        ok &= put(out / "assets", "seed-type-" + codeName(type), bytes);
    // Zorvath's offset tables (the asset 0x9B79AB38, whose first word is its id), whole and
    // damaged, one input each: the record count past the records, by one and so far that
    // its size wraps 32 bits; a table offset past the asset and one whose table runs past
    // its end; and the asset cut inside its records and inside its tables.
    {
        std::vector<uint8_t> text = readAll(src / "data/demo/zorvath/offsets.txt");
        offtableDesc desc;
        std::string error;
        if (!offtableParseDescription(std::string(text.begin(), text.end()), &desc, &error) ||
            desc.records.empty()) {
            std::fprintf(stderr, "fuzzseed: zorvath/offsets.txt: %s\n", error.c_str());
            ok = false;
        } else {
            const uint32_t raw = xFourCC('R', 'A', 'W', ' ');
            auto one = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
                std::vector<uint8_t> input;
                record(input, raw, bytes.data(), bytes.size());
                ok &= put(out / "assets", "seed-zorvath-offsets-" + name, input);
            };
            const std::vector<uint8_t> whole = offtableWrite(desc);
            one("whole", whole);
            const uint32_t n = static_cast<uint32_t>(desc.records.size());
            for (uint32_t bad : {n + 1, 0x20000001u}) {
                offtableDesc d = desc;
                d.recordCount = bad;
                one("count-" + std::to_string(bad), offtableWrite(d));
            }
            const uint32_t last = static_cast<uint32_t>(whole.size());
            for (uint32_t at : {last, last - OFFTABLE_ENTRY_SIZE, 0xFFFFFFF0u}) {
                offtableDesc d = desc;
                d.records.back().tableOffset = at;
                one("offset-" + std::to_string(at), offtableWrite(d));
            }
            for (size_t keep : {size_t(12), whole.size() - 5})
                one("cut-" + std::to_string(keep),
                    std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
        }
    }

    // Cut lists: the first trigger and hangable with their link lists cut short, into their
    // own records and inside their head.
    for (uint32_t type : {xFourCC('T', 'R', 'I', 'G'), xFourCC('H', 'A', 'N', 'G')}) {
        auto found = firstOf.find(type);
        if (found == firstOf.end())
            continue;
        const std::vector<uint8_t>& whole = found->second;
        std::vector<uint8_t> cuts;
        for (size_t keep : {whole.size() - 1, size_t(144), size_t(112), size_t(100), size_t(81)})
            if (keep < whole.size())
                record(cuts, type, whole.data(), keep);
        ok &= put(out / "assets", "seed-cut-" + codeName(type), cuts);
    }
    // The hazards: the generator, the lightning widget, the vent type and the vent cut short
    // (inside their own records and inside their heads), with all of them in one input so
    // that a vent finds its type; and a vent and a widget whose ids name objects of another
    // kind (the vent's type id naming the generator, the widget's entities naming the vent
    // type).
    {
        std::vector<uint8_t> egen;
        auto found = firstOf.find(xFourCC('E', 'G', 'E', 'N'));
        if (found != firstOf.end())
            egen = found->second;
        std::vector<uint8_t> widget, ventType, vent;
        for (const vjpAsset& a : allDyna) {
            if (a.data.size() < 16)
                continue;
            const uint32_t kind = rd32(a.data, 8);
            if (kind == xStrHash("effect:Lightning") && widget.empty())
                widget = a.data;
            else if (kind == xStrHash("game_object:VentType") && ventType.empty())
                ventType = a.data;
            else if (kind == xStrHash("game_object:Vent") && vent.empty())
                vent = a.data;
        }
        if (!egen.empty() && !widget.empty() && !ventType.empty() && !vent.empty()) {
            std::vector<uint8_t> cuts;
            for (size_t keep : {egen.size() - 1, size_t(103), size_t(96), size_t(84)})
                if (keep < egen.size())
                    record(cuts, xFourCC('E', 'G', 'E', 'N'), egen.data(), keep);
            record(cuts, xFourCC('D', 'Y', 'N', 'A'), ventType.data(), ventType.size());
            for (const std::vector<uint8_t>* d : {&widget, &ventType, &vent})
                for (size_t keep : {d->size() - 1, size_t(60), size_t(30), size_t(17)})
                    if (keep < d->size())
                        record(cuts, xFourCC('D', 'Y', 'N', 'A'), d->data(), keep);
            ok &= put(out / "assets", "seed-cut-hazards", cuts);

            std::vector<uint8_t> wrong;
            std::vector<uint8_t> v = vent;
            const uint32_t genID = rd32(egen, 0);
            for (int i = 0; i < 4; i++)
                v[16 + i] = static_cast<uint8_t>(genID >> (24 - 8 * i));
            std::vector<uint8_t> w = widget;
            const uint32_t typeID = rd32(ventType, 0);
            for (size_t at : {size_t(80), size_t(84)})
                for (int i = 0; i < 4; i++)
                    w[at + i] = static_cast<uint8_t>(typeID >> (24 - 8 * i));
            record(wrong, xFourCC('E', 'G', 'E', 'N'), egen.data(), egen.size());
            record(wrong, xFourCC('D', 'Y', 'N', 'A'), ventType.data(), ventType.size());
            record(wrong, xFourCC('D', 'Y', 'N', 'A'), v.data(), v.size());
            record(wrong, xFourCC('D', 'Y', 'N', 'A'), w.data(), w.size());
            ok &= put(out / "assets", "seed-hazards-wrong-kinds", wrong);
        }
    }
    // The demo's ring control with its ring count past its record: by one ring (the first
    // link's bytes read as an id), by far, and by a count whose ids' size wraps 32 bits.
    {
        std::vector<uint8_t> control;
        for (const vjpAsset& a : allDyna)
            if (a.data.size() >= 56 && rd32(a.data, 8) == xStrHash("game_object:RingControl"))
                control = a.data;
        if (!control.empty()) {
            // One input each: a scene makes only its first ring control.
            const uint32_t n = rd32(control, 28);
            int k = 0;
            for (uint32_t bad : {n + 1, n + 1000, 0x40000001u}) {
                std::vector<uint8_t> v = control;
                for (int i = 0; i < 4; i++)
                    v[28 + i] = static_cast<uint8_t>(bad >> (24 - 8 * i));
                std::vector<uint8_t> input;
                record(input, xFourCC('D', 'Y', 'N', 'A'), v.data(), v.size());
                ok &= put(out / "assets", "seed-ring-control-count-" + std::to_string(++k), input);
            }
        }
    }
    // The yard's robots. A record here has the id its first word holds, so the model info
    // (whose first word is its magic) is named by that word in the robots' records. Two
    // robots: one whose links, fired at scene prepare, send itself "Set Lightkit" naming a
    // move point and "NPC Set Movepoint Path" naming itself (neither of the kind the event
    // takes), one first following an id of another kind (the model info); and a robot
    // following two control points linked to each other.
    {
        std::vector<uint8_t> west, east;
        for (const vjpAsset& a : allDyna)
            if (a.data.size() == 124 && rd32(a.data, 8) == xStrHash("Enemy:VQ:Standard")) {
                if (a.name == "NM01 ROBOT WEST")
                    west = a.data;
                else if (a.name == "NM01 ROBOT EAST")
                    east = a.data;
            }
        auto minf = named.find("ROBOT WALKER.MINF");
        auto mvA = named.find("NM01 PATROL A"), mvB = named.find("NM01 PATROL B");
        if (!west.empty() && !east.empty() && minf != named.end() && mvA != named.end() &&
            mvB != named.end() && mvA->second.size() == 44 && mvB->second.size() == 44) {
            auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
                for (int i = 0; i < 4; i++)
                    v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
            };
            const uint32_t minfID = rd32(minf->second, 0), aID = rd32(mvA->second, 0);
            for (std::vector<uint8_t>* r : {&west, &east})
                put32(*r, 88, minfID);
            auto link = [&](std::vector<uint8_t>& v, uint16_t event, uint32_t widget) {
                std::vector<uint8_t> l;
                be32(l, (uint32_t(87) << 16) | event);
                be32(l, rd32(v, 0));
                for (int i = 0; i < 4; i++)
                    be32(l, 0);
                be32(l, widget);
                be32(l, 0);
                v.insert(v.end(), l.begin(), l.end());
                v[5]++;
            };
            std::vector<uint8_t> linked = west;
            link(linked, 532, aID);
            link(linked, 593, rd32(west, 0));
            std::vector<uint8_t> stranger = east;
            put32(stranger, 96, minfID);
            std::vector<uint8_t> wrong;
            record(wrong, xFourCC('M', 'I', 'N', 'F'), minf->second.data(), minf->second.size());
            record(wrong, xFourCC('M', 'V', 'P', 'T'), mvA->second.data(), mvA->second.size());
            record(wrong, xFourCC('D', 'Y', 'N', 'A'), linked.data(), linked.size());
            record(wrong, xFourCC('D', 'Y', 'N', 'A'), stranger.data(), stranger.size());
            ok &= put(out / "assets", "seed-robots-wrong-kinds", wrong);

            // A and B both control points (byte 0x17), B leading back to A.
            std::vector<uint8_t> ca = mvA->second, cb = mvB->second;
            ca[0x17] = cb[0x17] = 1;
            put32(cb, 40, aID);
            std::vector<uint8_t> follower = west;
            put32(follower, 96, aID);
            std::vector<uint8_t> loop;
            record(loop, xFourCC('M', 'I', 'N', 'F'), minf->second.data(), minf->second.size());
            record(loop, xFourCC('M', 'V', 'P', 'T'), ca.data(), ca.size());
            record(loop, xFourCC('M', 'V', 'P', 'T'), cb.data(), cb.size());
            record(loop, xFourCC('D', 'Y', 'N', 'A'), follower.data(), follower.size());
            ok &= put(out / "assets", "seed-robot-control-loop", loop);

            // A popper whose evade-group word names a move point, and whose link, fired at
            // scene prepare, sends it "NPC Set Movepoint Group" naming that move point too.
            std::vector<uint8_t> popMinf = minf->second;
            if (popMinf.size() >= 20)
                put32(popMinf, 16, xStrHash("NME_TYPE_POPPER"));
            std::vector<uint8_t> popper = west;
            put32(popper, 96, 0);
            put32(popper, 108, aID);
            link(popper, 596, aID);
            std::vector<uint8_t> pop;
            record(pop, xFourCC('M', 'I', 'N', 'F'), popMinf.data(), popMinf.size());
            record(pop, xFourCC('M', 'V', 'P', 'T'), mvA->second.data(), mvA->second.size());
            record(pop, xFourCC('D', 'Y', 'N', 'A'), popper.data(), popper.size());
            ok &= put(out / "assets", "seed-popper-group-names-a-move-point", pop);
        }
    }
    // Parameter lists of a model info (one entry, the crate) whose size disagrees with their
    // records: cut inside a record, a record claiming more words than are left, a record
    // whose text runs to the end unterminated.
    {
        auto modelInfo = [](const std::vector<uint8_t>& list) {
            std::vector<uint8_t> v;
            be32(v, 0x464E494D);
            be32(v, 1);
            for (int i = 0; i < 3; i++)
                be32(v, 0);
            be32(v, xStrHash("CRATE"));
            v.resize(v.size() + 52, 0);
            v.insert(v.end(), list.begin(), list.end());
            return v;
        };
        auto param = [](std::vector<uint8_t>& v, const char* name, const char* text,
                        uint8_t words) {
            be32(v, xStrHash(name));
            v.push_back(words);
            std::vector<uint8_t> area(3 + 4 * size_t(words), 0);
            for (size_t i = 0; text[i] != 0 && i < area.size(); i++)
                area[i] = static_cast<uint8_t>(text[i]);
            v.insert(v.end(), area.begin(), area.end());
        };
        std::vector<uint8_t> list;
        param(list, "Speed", "2.5", 1);
        param(list, "Flag", "true", 1);
        std::vector<uint8_t> lists;
        const uint32_t minf = xFourCC('M', 'I', 'N', 'F');
        for (size_t keep : {list.size(), list.size() - 3, size_t(5), size_t(2)}) {
            const std::vector<uint8_t> a =
                modelInfo(std::vector<uint8_t>(list.begin(), list.begin() + long(keep)));
            record(lists, minf, a.data(), a.size());
        }
        std::vector<uint8_t> over = list;
        over[4] = 200;
        std::vector<uint8_t> a = modelInfo(over);
        record(lists, minf, a.data(), a.size());
        std::vector<uint8_t> open;
        param(open, "Open", "abcdefg", 1);
        a = modelInfo(open);
        record(lists, minf, a.data(), a.size());
        ok &= put(out / "assets", "seed-params", lists);
    }

    // Teleport boxes and bus stops whose markers are missing, short or long, whose records
    // are cut, whose link count runs past the record, and whose destination or bus is the
    // marker rather than an object of the kind they expect. A record's pack id is its first
    // four bytes, so a marker's id is the bits of its x.
    {
        const uint32_t mrkr = xFourCC('M', 'R', 'K', 'R');
        const uint32_t dyna = xFourCC('D', 'Y', 'N', 'A');
        const uint32_t good = 0x41200000, shortM = 0x41300000, longM = 0x41400000;
        std::vector<uint8_t> input;
        auto marker = [&](uint32_t id, size_t size) {
            std::vector<uint8_t> v;
            be32(v, id);
            while (v.size() < size)
                be32(v, 0);
            v.resize(size);
            record(input, mrkr, v.data(), v.size());
        };
        marker(good, 12);
        marker(shortM, 8);
        marker(longM, 16);
        auto head = [](std::vector<uint8_t>& v, uint32_t id, uint8_t type, uint8_t links,
                       const char* name) {
            be32(v, id);
            v.push_back(type);
            v.push_back(links);
            v.push_back(0);
            v.push_back(1);
            be32(v, xStrHash(name));
            be32(v, 0);
        };
        auto box = [&](uint32_t id, uint32_t markerId, uint32_t dest, uint8_t links, size_t cut) {
            std::vector<uint8_t> v;
            head(v, id, 49, links, "game_object:Teleport");
            be32(v, markerId);
            be32(v, 0);
            be32(v, 450);
            be32(v, dest);
            v.resize(std::min(v.size(), cut));
            record(input, dyna, v.data(), v.size());
        };
        box(0x54420001, good, 0x54420002, 0, 64);
        box(0x54420002, good, 0x54420001, 0, 64);
        box(0x54420003, shortM, 0x54420001, 0, 64);
        box(0x54420004, longM, 0x54420001, 0, 64);
        box(0x54420005, 0xDEAD, 0x54420001, 0, 64);
        box(0x54420006, good, good, 0, 64);
        box(0x54420007, good, 0x54420001, 0, 24);
        box(0x54420008, good, 0x54420001, 200, 64);
        auto stop = [&](uint32_t id, uint32_t markerId, uint32_t bus, uint8_t links, size_t cut) {
            std::vector<uint8_t> v;
            head(v, id, 50, links, "game_object:BusStop");
            be32(v, markerId);
            be32(v, 0);
            be32(v, id);
            be32(v, bus);
            be32(v, 0); // ride time 0
            v.resize(std::min(v.size(), cut));
            record(input, dyna, v.data(), v.size());
        };
        stop(0x42530001, good, 0x54420001, 0, 64);
        stop(0x42530002, shortM, good, 0, 64);
        stop(0x42530003, good, 0xDEAD, 0, 30);
        stop(0x42530004, good, good, 200, 64);
        ok &= put(out / "assets", "seed-teleport-busstop", input);
    }

    // Flame emitters (0x44 bytes, then 32-byte links) whole, with a link, cut inside the record
    // and with a link count running past it; and reaction genres ("RANM": a count at 0x0C,
    // 60-byte entries) whole, with a count beyond the entries there, a negative count and a
    // partial entry. The genres' model and clip ids name a flame emitter and nothing.
    {
        const uint32_t dyna = xFourCC('D', 'Y', 'N', 'A');
        const uint32_t ranm = xFourCC('R', 'A', 'N', 'M');
        std::vector<uint8_t> input;
        auto emitter = [&](uint32_t id, uint8_t links, uint32_t flags, size_t cut) {
            std::vector<uint8_t> v;
            be32(v, id);
            v.push_back(78);
            v.push_back(links);
            v.push_back(0);
            v.push_back(1);
            be32(v, xStrHash("game_object:flame_emitter"));
            be32(v, 0x00010000);
            be32(v, flags);
            for (float f : {1.0f, 0.0f, 2.0f, 0.5f, 0.0f, 0.0f, 10.0f, 2.0f, 3.0f})
                be32(v, std::bit_cast<uint32_t>(f));
            be32(v, 0);
            be32(v, 0);
            be32(v, 0);
            for (uint8_t l = 0; l < links && l < 2; l++) {
                be32(v, (38u << 16) | 39u); // On → Off
                be32(v, id);
                for (int k = 0; k < 6; k++)
                    be32(v, 0);
            }
            v.resize(std::min(v.size(), cut));
            record(input, dyna, v.data(), v.size());
        };
        emitter(0x46450001, 0, 0x3, 0x44);
        emitter(0x46450002, 1, 0x2, 0x64);
        emitter(0x46450003, 0, 0x3, 0x30);
        emitter(0x46450004, 200, 0x2, 0x64);
        auto genre = [&](int32_t count, int entries, size_t cut) {
            std::vector<uint8_t> v(12, 0);
            be32(v, static_cast<uint32_t>(count));
            for (int e = 0; e < entries; e++) {
                be32(v, 0x46450001); // a flame emitter's id, not a model
                be32(v, 0xDEAD);
                be32(v, std::bit_cast<uint32_t>(4.0f));
                for (int k = 0; k < 6; k++)
                    be32(v, e == 0 ? 0x46450002u : 0u);
                be32(v, 0x46450003);
                be32(v, 0);
                for (float f : {3.0f, 0.5f, 1.0f, 0.0f})
                    be32(v, std::bit_cast<uint32_t>(f));
            }
            v.resize(std::min(v.size(), cut));
            record(input, ranm, v.data(), v.size());
        };
        genre(2, 2, 0x10 + 120);
        genre(9, 1, 0x10 + 60);
        genre(-3, 1, 0x10 + 60);
        genre(1, 1, 0x10 + 59);
        ok &= put(out / "assets", "seed-flame-emitter-ranm", input);
    }

    // Level particle generators of each system (the demo's waterfall gives systems 1 to 3;
    // system 0 is the first one's record renamed) and the chimney's smoke: whole, cut inside
    // their own parts and heads, with link counts past the record, and with a system index,
    // volume kind and attach mode the framework has no row for. One input per system, and
    // one with them all so that their links and the trigger meet.
    {
        const uint32_t dyna = xFourCC('D', 'Y', 'N', 'A');
        std::vector<std::vector<uint8_t>> gens;
        std::vector<uint8_t> smoke;
        for (const vjpAsset& a : allDyna) {
            if (a.data.size() < 16)
                continue;
            if (rd32(a.data, 8) == xStrHash("Effect:particle_generator") && a.data.size() >= 104)
                gens.push_back(a.data);
            else if (rd32(a.data, 8) == xStrHash("effect:smoke_emitter") && smoke.empty())
                smoke = a.data;
        }
        std::vector<uint8_t> all;
        auto variants = [&](std::vector<uint8_t>& input, const std::vector<uint8_t>& whole) {
            record(input, dyna, whole.data(), whole.size());
            for (size_t keep :
                 {whole.size() - 1, size_t(110), size_t(104), size_t(103), size_t(40)})
                if (keep < whole.size())
                    record(input, dyna, whole.data(), keep);
            std::vector<uint8_t> links = whole;
            links[5] = 3;
            record(input, dyna, links.data(), links.size());
        };
        if (!gens.empty()) {
            std::vector<uint8_t> dummy = gens[0];
            dummy[0x1F] = 0;
            gens.insert(gens.begin(), dummy);
        }
        for (const std::vector<uint8_t>& g : gens) {
            std::vector<uint8_t> input;
            variants(input, g);
            const uint8_t system = g[0x1F];
            for (size_t at : {size_t(0x1F), size_t(0x1E), size_t(0x1C)}) {
                std::vector<uint8_t> bad = g;
                bad[at] = at == 0x1F ? 4 : (at == 0x1E ? 5 : 3);
                record(input, dyna, bad.data(), bad.size());
            }
            ok &= put(out / "assets", "seed-particle-generator-" + std::to_string(system), input);
            all.insert(all.end(), input.begin(), input.end());
        }
        if (!smoke.empty()) {
            std::vector<uint8_t> input;
            variants(input, smoke);
            std::vector<uint8_t> grid = smoke;
            for (size_t at = 0x40; at < 0x44; at++)
                grid[at] = 0;
            record(input, dyna, grid.data(), grid.size());
            ok &= put(out / "assets", "seed-smoke-emitter", input);
            all.insert(all.end(), input.begin(), input.end());
        }
        if (!all.empty())
            ok &= put(out / "assets", "seed-level-particles", all);
    ok &= limitAssets(allDyna, out);
    }

    // The hazards' models and shrapnel, which they find by name and kind: the explosion's
    // model "fx_shockwave.dff" cut short (to its first chunk's head, to half, one byte short),
    // and "shrap_vislava_splash" a texture rather than shrapnel. A record's pack id is its
    // first four bytes, so each starts with its name's hash in place of its own first word.
    {
        auto named = [](const char* name, const std::vector<uint8_t>& body, size_t keep) {
            std::vector<uint8_t> v;
            be32(v, xStrHash(name));
            v.insert(v.end(), body.begin() + 4, body.begin() + static_cast<long>(keep));
            return v;
        };
        std::vector<uint8_t> lava;
        auto tex = firstOf.find(xFourCC('R', 'W', 'T', 'X'));
        if (tex != firstOf.end() && tex->second.size() > 4)
            lava = named("shrap_vislava_splash", tex->second, tex->second.size());
        // One input a cut (a pack holds one asset of an id), each with the texture.
        int k = 0;
        if (shockwave.size() > 16 && !lava.empty())
            for (size_t keep : {size_t(12), shockwave.size() / 2, shockwave.size() - 1}) {
                const std::vector<uint8_t> m = named("fx_shockwave.dff", shockwave, keep);
                std::vector<uint8_t> input;
                record(input, xFourCC('M', 'O', 'D', 'L'), m.data(), m.size());
                record(input, xFourCC('R', 'W', 'T', 'X'), lava.data(), lava.size());
                ok &= put(out / "assets", "seed-hazard-models-by-kind-" + std::to_string(++k),
                          input);
            }
    }

    // Textures: a small dictionary in each of the console's texture formats, with mip levels.
    for (const char* format :
         {"I4", "I8", "IA4", "IA8", "RGB565", "RGB5A3", "RGBA8", "C4", "C8", "C14X2", "CMPR"}) {
        mdlTexture t = mdlChecker(format, 12, 4, {200, 120, 40, 255}, {30, 60, 250, 100});
        gxTexFormatFromName(format, &t.format);
        t.paletteFormat = 2;
        t.mips = 3;
        ok &= put(out / "texture", std::string("seed-format-") + format, mdlWriteTexDict({t}));
    }

    // Models the effects take apart: a goo sheet (prelit, so the goo wobbles it in place)
    // whose last triangle names a vertex past its count, and a popper's skinned ball whose
    // last vertex weighs on a bone past its skin's count.
    {
        mdlClump sheet;
        sheet.frames.push_back(mdlFrame{});
        mdlGeometry g;
        g.materials.push_back(mdlMaterial{});
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                g.positions.push_back({float(c), 0.0f, float(r)});
                g.normals.push_back({0, 1, 0});
                g.prelit.push_back({255, 255, 255, 255});
                g.uvs.push_back({float(c), float(r)});
            }
        for (uint16_t a : {0, 1, 3, 4}) {
            g.triangles.push_back({{a, uint16_t(a + 3), uint16_t(a + 1)}, 0});
            g.triangles.push_back({{uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 4)}, 0});
        }
        g.triangles.push_back({{4, 7, 9 + 40}, 0});
        sheet.geometries.push_back(g);
        sheet.atomics.push_back({0, 0});
        ok &= put(out / "model", "seed-goo-vertex-past-count", mdlWriteClump(sheet));

        mdlClump ball = mdlBall(0.5f, 4, 6, {200, 200, 255, 255});
        mdlFrame root = ball.frames[0];
        ball.frames = {root};
        for (int b = 0; b < 2; b++) {
            mdlFrame f;
            f.parent = b == 0 ? 0 : b;
            f.hasNodeID = true;
            f.nodeID = 400 + b;
            ball.frames.push_back(f);
        }
        ball.frames[1].hierarchy = {{400, 0}, {401, 1}};
        mdlGeometry& bg = ball.geometries[0];
        bg.hasSkin = true;
        bg.skin.numBones = 2;
        bg.skin.usedBones = {0, 1};
        bg.skin.skinToBone.assign(2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        for (size_t v = 0; v < bg.positions.size(); v++) {
            const bool last = v + 1 == bg.positions.size();
            bg.skin.indices.push_back({uint8_t(last ? 9 : v % 2), 0, 0, 0});
            bg.skin.weights.push_back({1.0f, 0.0f, 0.0f, 0.0f});
        }
        ok &= put(out / "model", "seed-popper-bone-past-count", mdlWriteClump(ball));
    }

    // Collision trees: a floor of two triangles and a small stair, in both layouts.
    std::vector<collTreeTriangle> floor = {
        {{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}}, 4, 1},
        {{{-5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, 4, 1},
    };
    std::vector<collTreeTriangle> stair = floor;
    for (int i = 1; i <= 6; i++) {
        float y = float(i) * 0.5f, x = float(i);
        stair.push_back({{{x, y, -1}, {x + 1, y, -1}, {x + 1, y, 1}}, 4, uint16_t(i)});
        stair.push_back({{{x, y, -1}, {x + 1, y, 1}, {x, y, 1}}, 4, uint16_t(i)});
    }
    int treeSeed = 0;
    for (const auto* tris : {&floor, &stair}) {
        for (int leaf : {1, 4}) {
            collTreeOptions options;
            options.leafSize = leaf;
            collTreeOutput tree;
            std::string error;
            if (!collTreeBuild(*tris, options, &tree, &error)) {
                std::fprintf(stderr, "fuzzseed: collision tree: %s\n", error.c_str());
                ok = false;
                continue;
            }
            const size_t corners = tree.vertices.size() / 12;
            std::vector<uint8_t> input = {static_cast<uint8_t>(corners >> 8),
                                          static_cast<uint8_t>(corners)};
            input.reserve(2 + tree.vertices.size() + tree.body.size());
            input.insert(input.end(), tree.vertices.begin(), tree.vertices.end());
            input.insert(input.end(), tree.body.begin(), tree.body.end());
            ok &= put(out / "colltree", "seed-tree" + std::to_string(treeSeed++), input);
        }
    }

    // Sample banks: each layout once, short sounds, and the faults forged from one of them.
    int bankSeed = 0;
    for (int layout = 0; layout < 6; layout++) {
        sndBankDesc d;
        d.fsb2 = layout == 0;
        d.version = layout == 2 ? SND_BANK_VERSION_3_1 : SND_BANK_VERSION_3_0;
        d.basicHeaders = layout == 3;
        d.adpcm = layout != 4;
        for (int i = 0; i < 3; i++) {
            sndBankSample smp;
            smp.name = "s" + std::to_string(i);
            for (int k = 0; k < 40 + 30 * i; k++)
                smp.left.push_back(static_cast<int16_t>((k * 2971 + i * 613) % 20000 - 10000));
            if (layout == 5 || d.basicHeaders)
                smp.right = smp.left;
            smp.loop = i == 1;
            smp.loopStart = 10;
            smp.loopEnd = 30;
            d.samples.push_back(smp);
        }
        std::vector<uint8_t> bank;
        std::string error;
        if (!sndBankWrite(d, &bank, &error)) {
            std::fprintf(stderr, "fuzzseed: %s\n", error.c_str());
            return 1;
        }
        ok &= put(out / "sndbank", "seed-bank" + std::to_string(bankSeed++), bank);
        if (layout == 1)
            for (sndBankFault f :
                 {SND_FAULT_MAGIC, SND_FAULT_COUNT_ZERO, SND_FAULT_SECTION_PAST,
                  SND_FAULT_HEADER_SIZE, SND_FAULT_HEADER_TINY, SND_FAULT_DATA_PAST, SND_FAULT_VAG,
                  SND_FAULT_IMA, SND_FAULT_SHORT_DATA})
                ok &= put(out / "sndbank", "seed-fault" + std::to_string(static_cast<int>(f)),
                          sndBankForge(bank, f));
    }

    // Sound-info assets: the demo's, then small ones of one bank, of bank 0 and streams, of
    // streams and stream records only, and the faults forged from the second.
    for (const auto& e : fs::directory_iterator(build / "demo_gen"))
        if (e.path().extension() == ".sndi")
            ok &= put(out / "sndinfo", "seed-" + e.path().stem().string(), readAll(e.path()));
    for (int layout = 0; layout < 3; layout++) {
        sndInfoDesc d;
        d.assetId = 0x100;
        d.loadBank0 = layout < 2;
        d.streamBuffer = layout == 1;
        auto bank = [](int samples, int length) {
            sndBankDesc b;
            for (int i = 0; i < samples; i++) {
                sndBankSample smp;
                // Appended, not "s" + ...: g++ 12 at -O3 takes that for an overlapping copy.
                smp.name = "s";
                smp.name += std::to_string(i);
                for (int k = 0; k < length; k++)
                    smp.left.push_back(static_cast<int16_t>((k * 1987 + i * 311) % 16000 - 8000));
                b.samples.push_back(smp);
            }
            return b;
        };
        if (layout < 2)
            d.banks.push_back(bank(2, 60));
        for (int i = 0; i < 2 * layout; i++)
            d.banks.push_back(bank(1, 90));
        for (uint32_t i = 0; i < d.banks.size() + 1; i++)
            d.sounds.push_back({0x80000000u - 3 + i * 2,
                                uint8_t(i % 2 ? SND_INFO_STREAMED : SND_INFO_LOOP), uint8_t(i % 2),
                                uint8_t(i)});
        if (layout == 2)
            d.streams.push_back({0x7777, 2800, 32000, true, {}});
        std::vector<uint8_t> asset;
        std::string error;
        if (!sndInfoWrite(d, &asset, &error)) {
            std::fprintf(stderr, "fuzzseed: %s\n", error.c_str());
            return 1;
        }
        ok &= put(out / "sndinfo", "seed-info" + std::to_string(layout), asset);
        if (layout == 1)
            for (sndInfoFault f : {SND_INFO_FAULT_SHORT, SND_INFO_FAULT_TABLES_PAST,
                                   SND_INFO_FAULT_BANK_PAST, SND_INFO_FAULT_DATA_END_PAST,
                                   SND_INFO_FAULT_BANKS_BACKWARDS, SND_INFO_FAULT_NO_BANKS,
                                   SND_INFO_FAULT_BANK0_BROKEN, SND_INFO_FAULT_MISSING_BANK})
                ok &= put(out / "sndinfo", "seed-fault" + std::to_string(static_cast<int>(f)),
                          sndInfoForge(asset, f));
    }

    // A save image: the serialiser's clients after a player's progress was written.
    OSInit();
    xMemInit();
    static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
    xSerialStartup(128, sizes);
    xSerial s;
    s.setClient(xFourCC('P', 'L', 'Y', 'R'));
    s.Write(3u);
    s.Write(12.5f);
    s.Write_bn(5, 3);
    s.Write_b1(1);
    s.setClient(xFourCC('C', 'N', 'T', 'R'));
    s.Write(7);
    // A teleport box's saved open bit and a phase no box has.
    s.setClient(0x54420001);
    s.Write_b1(1);
    s.Write_b1(1);
    s.Write_b1(1);
    s.Write(0xFFFFFFFFu);
    static std::vector<uint8_t> image;
    image.clear();
    uint8_t version[4] = {0, 0, 0, 1};
    record(image, xFourCC('S', 'V', 'I', 'D'), version, sizeof(version));
    xSerialTraverse([](uint32_t id, xSerial* cursor) {
        record(image, id, cursor->client->buffer, static_cast<size_t>(cursor->client->size));
        return 1;
    });
    uint8_t filler[8] = {};
    record(image, xFourCC('S', 'F', 'I', 'L'), filler, sizeof(filler));
    ok &= put(out / "save", "seed-progress", image);
    return ok ? 0 : 1;
}
