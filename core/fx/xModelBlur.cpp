#include "core/fx/xModelBlur.h"

// hook: until xModelBlur
void xModelBlur::update_all(float) {}
