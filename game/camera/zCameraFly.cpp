#include "game/camera/zCameraFly.h"

bool zCameraIsFlyCamRunning() {
    return false;
}
