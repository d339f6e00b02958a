#include "platform/render/iDraw.h"

void iDrawBegin() {}
void iDrawEnd() {}
