// The drawing of one frame.
#pragma once

void iDrawBegin();
void iDrawEnd();
