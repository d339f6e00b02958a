#include "game/boss/zCamZorvath.h"

#include "game/boss/zNMEZorvath.h"

const float cfg_povcam[5] = {0.0f, 5.7f, 0.0f, 1.0f, 50.0f};

void zCamZorvath::create() {
    xCam::create(); // hook: until the final boss's cameras
}

void zCamZorvath::destroy() {
    // hook: until the final boss's cameras
}

void zCamZorvath::start() {
    xCam::start(); // hook: until the final boss's cameras
}

void zCamZorvath::update(xScene&, float) {
    // hook: until the final boss's cameras
}

void zNMEZorvath::CamInit() {
    // hook: until the final boss's cameras
}

void zNMEZorvath::CamReset() {
    // hook: until the final boss's cameras
}

void zNMEZorvath::CamDestroy() {
    // hook: until the final boss's cameras
}

void zNMEZorvath::CamStateChange(uint32_t, bool) {
    // hook: until the final boss's cameras
}

void zNMEZorvath::BossCamSetTargets() {
    // hook: until the final boss's cameras
}
