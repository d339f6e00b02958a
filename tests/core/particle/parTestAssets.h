// Particle assets written byte by byte for the particle tests: big-endian records of the
// command, system, emitter and emitter-properties layouts.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace partest {

struct bytes {
    std::vector<uint8_t> b;

    bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    bytes& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    bytes& u32(uint32_t v) {
        for (int i = 3; i >= 0; i--)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    bytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    bytes& fs(std::initializer_list<float> l) {
        for (float f : l)
            f32(f);
        return *this;
    }
    bytes& pad(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // Pads with zeros up to `size` bytes.
    bytes& to(size_t size) {
        if (b.size() < size)
            b.resize(size, 0);
        return *this;
    }
    bytes& add(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// A command record: type, enabled byte, padding, the floats from offset 8, zeros up to the
// record size.
inline std::vector<uint8_t> cmd(uint32_t type, uint32_t size, std::initializer_list<float> f,
                                uint8_t enabled = 1) {
    bytes r;
    r.u32(type).u8(enabled).pad(3).fs(f).to(size);
    return r.b;
}

// A Tex record: the rectangle, the birth rule, rows and columns.
inline std::vector<uint8_t> tex(float x1, float y1, float x2, float y2, uint8_t rule,
                                uint8_t rows, uint8_t cols) {
    bytes r;
    r.u32(12).u8(1).pad(3).fs({x1, y1, x2, y2}).u8(rule).u8(rows).u8(cols).to(36);
    return r.b;
}

// A TexAnim record: order, carry, period.
inline std::vector<uint8_t> texAnim(uint8_t order, uint8_t carry, float period) {
    bytes r;
    r.u32(13).u8(1).pad(3).u8(order).u8(carry).pad(6).f32(period).f32(0).to(24);
    return r.b;
}

struct parsDesc {
    uint32_t id = 0x50415253;
    uint16_t baseFlags = 1;
    uint32_t parent = 0;
    uint32_t texture = 0;
    uint8_t priority = 0;
    uint16_t maxPar = 0;
    uint8_t kind = 0;
    uint8_t src = 4, dst = 5;
    uint32_t flags = 1;
    std::vector<std::vector<uint8_t>> cmds;
    uint8_t linkCount = 0;
    // When set, the header's command count and total instead of the records' own.
    int cmdCountOverride = -1;
    int64_t cmdSizeOverride = -1;

    std::vector<uint8_t> build() const {
        uint32_t total = 0;
        for (const auto& c : cmds)
            total += static_cast<uint32_t>(c.size());
        bytes r;
        r.u32(id).u8(39).u8(linkCount).u16(baseFlags).u32(0).u32(parent).u32(texture);
        r.u8(0).u8(priority).u16(maxPar).u8(kind).u8(src).u8(dst);
        r.u8(static_cast<uint8_t>(cmdCountOverride >= 0 ? cmdCountOverride : cmds.size()));
        r.u32(cmdSizeOverride >= 0 ? static_cast<uint32_t>(cmdSizeOverride) : total).u32(flags);
        for (const auto& c : cmds)
            r.add(c);
        return r.b;
    }
};

} // namespace partest

namespace partest {

// An interpolated record: two values, kind, period and inverse period.
inline void interp(bytes& r, float v0, float v1, uint32_t kind = 0, float period = 0.0f) {
    r.f32(v0).f32(v1).u32(kind).f32(period).f32(period != 0.0f ? 1.0f / period : 0.0f);
}

struct interpDesc {
    float v0 = 0, v1 = 0;
    uint32_t kind = 0;
    float period = 0;
};

// Emitter properties ("PARP", 312 bytes).
struct parpDesc {
    uint32_t system = 0;
    interpDesc rate{10, 10}, life{1, 1}, sizeBirth{1, 1}, sizeDeath{1, 1};
    interpDesc colorBirth[4] = {{255, 255}, {255, 255}, {255, 255}, {255, 255}};
    interpDesc colorDeath[4] = {{255, 255}, {255, 255}, {255, 255}, {255, 255}};

    std::vector<uint8_t> build() const {
        bytes r;
        r.pad(8).u32(system);
        for (const interpDesc* s : {&rate, &life, &sizeBirth, &sizeDeath})
            interp(r, s->v0, s->v1, s->kind, s->period);
        for (const interpDesc& s : colorBirth)
            interp(r, s.v0, s.v1, s.kind, s.period);
        for (const interpDesc& s : colorDeath)
            interp(r, s.v0, s.v1, s.kind, s.period);
        return r.to(312).b;
    }
};

// An emitter ("PARE", 84 bytes).
struct pareDesc {
    uint32_t id = 0x50415245;
    uint16_t baseFlags = 1;
    uint8_t flags = 1;
    uint8_t shape = 0;
    uint32_t props = 0x50000001;
    std::vector<uint8_t> shapeParams; // up to 28 bytes
    uint32_t attach = 0;
    float pos[3] = {0, 0, 0};
    float vel[3] = {0, 0, 0};
    float angle = 0;
    uint32_t cullMode = 0;
    float cullDistSq = 0;

    std::vector<uint8_t> build() const {
        bytes r;
        r.u32(id).u8(38).u8(0).u16(baseFlags).u8(flags).u8(shape).u16(0).u32(props);
        std::vector<uint8_t> sp = shapeParams;
        sp.resize(28, 0);
        r.add(sp);
        r.u32(attach).fs({pos[0], pos[1], pos[2], vel[0], vel[1], vel[2], angle});
        r.u32(cullMode).f32(cullDistSq);
        return r.b;
    }
};

// Shape parameters as floats.
inline std::vector<uint8_t> params(std::initializer_list<float> f) {
    bytes r;
    r.fs(f);
    return r.b;
}

} // namespace partest
