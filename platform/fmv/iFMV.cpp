#include "platform/fmv/iFMV.h"

void iFMVSystemInit() {}
