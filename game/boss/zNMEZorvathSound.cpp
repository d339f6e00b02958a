#include "game/boss/zNMEZorvathSound.h"

#include "game/boss/zNMEZorvath.h"

void zNMEZorvath::SndInit() {
    // hook: until the final boss's sounds
}

void zNMEZorvath::SndReset() {
    // hook: until the final boss's sounds
}

iSndHandle zNMEZorvath::SndPlay(Zorvath::eSOUND, float) {
    return -1; // hook: until the final boss's sounds
}

ZorvathLoopingSound* zNMEZorvath::SndLoop3D(Zorvath::eSOUND, xVec3*, void*) {
    return nullptr; // hook: until the final boss's sounds
}

bool zNMEZorvath::SndVOCheck(float) {
    return false; // hook: until the final boss's voice lines
}

bool zNMEZorvath::SndVOTableHintCheck() {
    return false; // hook: until the final boss's voice lines
}

void zNMEZorvath::SndVOUpdate(float) {
    // hook: until the final boss's voice lines
}

void zNMEZorvath::SndVODirector(float) {
    // hook: until the final boss's voice lines
}

void zNMEZorvath::SndLoopUpdate(float) {
    // hook: until the final boss's sounds
}

void zNMEZorvath::SndVOFireHurt() {
    // hook: until the final boss's voice lines
}

void zNMEZorvath::SndVOBeamHit() {
    // hook: until the final boss's voice lines
}

void zNMEZorvath::SndVOTauntEnd() {
    // hook: until the final boss's voice lines
}

void zNMEZorvath::SndPovCharge() {
    // hook: until the final boss's sounds
}

void zNMEZorvath::SndPovShot() {
    // hook: until the final boss's sounds
}
