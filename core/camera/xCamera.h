// The engine camera.
#pragma once

// Camera collision settings from the main INI file; stored for the camera's use.
extern float xcam_collis_radius;
extern float xcam_collis_stiffness;
