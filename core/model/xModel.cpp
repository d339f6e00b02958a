#include "core/model/xModel.h"

// Until the model layer is built, instances carry no geometry or animation: evaluation and
// bounds leave what the owner wrote.

void xModelInitOnce() {}
void xModelInit() {}
void xModelPoolInit(uint32_t, uint32_t) {}

void xModelUpdate(xModelInstance*, float) {}
void xModelEval(xModelInstance*) {}
void xModelEvalSingle(xModelInstance*, xBox*) {}
void xBoxForModel(xBox&, const xModelInstance*, bool) {}
void xBoxForModelLocal(xBox&, const xModelInstance*, bool) {}
void xModelAnimCollStart(xModelInstance&) {}
int32_t xModelInstStaticAlloc = 0;
