/*
 * Both debug text calls have empty bodies and ignore their arguments.
 */
#include "core/debug/xDrawText.h"

void xDrawTextInit(unsigned int, unsigned int) {}
void xDrawTextRender() {}
