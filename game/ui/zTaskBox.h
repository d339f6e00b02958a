// Task boxes.
#pragma once

#include "core/base/xDynAsset.h"

class xSerial;

class ztaskbox {
  public:
    xBase base;
    const xDynAsset* asset;

    // Does nothing yet. Once built: clears the shared task-box state; at every scene load.
    static void init() {} // hook: until zTaskBox
    // Scene creation of a "game_object:task_box" asset (52 bytes, then the links).
    static void load(xBase& object, xAssetView view) {
        xDynAsset& a = *view.at<xDynAsset>(0);
        xDynAssetBaseInit(object, view, 52);
        reinterpret_cast<ztaskbox&>(object).asset = &a;
    }

    // Does nothing yet. Once built: the task box's state as one byte.
    void write(xSerial&) {} // hook: until zTaskBox
    void read(xSerial&) {}  // hook: until zTaskBox
};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTaskBoxKind;
