// Fly-through cameras.
#pragma once

// True while a fly-through camera runs.
bool zCameraIsFlyCamRunning();
