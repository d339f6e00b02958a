#include "platform/snd/iSnd.h"

void iSndSuspend() {}
void iSndResume() {}
void iSndKill() {}
