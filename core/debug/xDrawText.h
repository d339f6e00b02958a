// Debug text on the screen; it draws nothing.
#pragma once

void xDrawTextInit(unsigned int maxChars, unsigned int maxStrings);
void xDrawTextRender();
