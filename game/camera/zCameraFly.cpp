

#include "game/camera/zCameraFly.h"

float gSkipTimeFlythrough = 1.0f;

bool zCameraIsFlyCamRunning() {
    return false;
}
