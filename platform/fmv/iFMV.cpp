#include "platform/fmv/iFMV.h"

void iFMVSystemInit() {}
void iFMVSuspend() {}
void iFMVResume() {}
void iFMVKill() {}
