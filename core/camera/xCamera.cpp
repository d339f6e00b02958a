

#include "core/camera/xCamera.h"

float xcam_collis_radius = 0.4f;
float xcam_collis_stiffness = 0.3f;
