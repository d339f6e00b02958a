#include "core/model/xModel.h"

void xModelInitOnce() {}
