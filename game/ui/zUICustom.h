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

// The picture slideshow of an image element: its parameter names a group of texture or movie
// ids; 682 "UI Signal Up" and 683 "UI Signal Down" step through them (wrapping), and 501
// "Change Texture of UI" shows the current one in place of the image's own change.
struct xGroup;
struct zUICustomImageSlideshow : zUICustom {
    uint32_t groupID;
    uint32_t index = 0;
    uint32_t count = 0;
    xGroup* group = nullptr;
    zUICustomImageSlideshow(zUI* o, uint32_t groupID);
    void Setup() override;
    void Reset() override;
    bool HandleEvent(xBase* from, uint32_t event, const float* param, xParamWidget widget,
                     uint32_t widgetID) override;
    // A group to show (the extras art viewer's), from its first picture.
    void SetTextureList(xGroup* g);
    void UpdateTexture();
};

// The remark a dialogue element plays now (null: none), and the extras sound player's block
// on remarks.
struct xSoundFX;
extern xSoundFX* zUICustomCurrentChatter;
extern bool zUICustomNoChatter;

// The controller named by `hash` for the element (its parameter is the record's offset 76), or
// null for a hash that names none.
zUICustom* zUICustomCreate(zUI& owner, uint32_t hash, uint32_t param);
