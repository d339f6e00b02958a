#include "core/camera/xCamera.h"
