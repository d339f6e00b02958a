// Custom menu controllers: a small object a menu element may carry, chosen by the name hash at
// offset 72 of the element's record, that the element calls at fixed points (init, reset,
// every event and signal, update, drawing, motions) and that may watch, change or swallow what
// the element does. The base answers every hook with the element's own behaviour.
#pragma once

#include "core/base/xBase.h"

#include <cstddef>
#include <cstdint>

struct zUI;
struct zUIMotionFrame;

struct zUICustom {
    zUI* owner = nullptr;

    explicit zUICustom(zUI* o) : owner(o) {}
    // Controllers live with the scene's memory (or the loading screen's blocks) and are never
    // destroyed one by one.
    virtual ~zUICustom() = default;

    virtual void Init() {}
    virtual void Setup() {}
    virtual void Reset() {}
    virtual void ResetMotion() {}
    // False swallows the event: the element does not handle it. Also told of every signal the
    // element sends (the answer is then ignored).
    virtual bool HandleEvent(xBase*, uint32_t, const float*, xParamWidget, uint32_t) {
        return true;
    }
    virtual void PreUpdate(float) {}
    virtual void PostUpdate(float) {}
    // False: the element is not drawn.
    virtual bool PreRender() { return true; }
    virtual void PostRender() {}
    virtual void Exit() {}
    // False: the automatic menu passes over the element.
    virtual bool PreAutoMenu() { return true; }
    virtual void PreInitMotion() {}
    virtual void PostInitMotion() {}
    virtual void PreApplyMotionFrame(zUIMotionFrame&) {}
    virtual void PostApplyMotionFrame(zUIMotionFrame&) {}
    virtual bool IsSystem(zUI*) { return false; }
    virtual bool IsSignalAllowed(uint32_t) { return true; }

    // Through the menu elements' static allocator while one is set, else the current heap.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void*) {}
};

// The controller named by `hash` for the element (its parameter is the record's offset 76), or
// null for a hash that names none.
zUICustom* zUICustomCreate(zUI& owner, uint32_t hash, uint32_t param);
