#include "platform/snd/iSnd.h"

void iSndSetMode() {}

void iSndSuspend() {}
void iSndResume() {}
void iSndKill() {}
