#include "platform/snd/iSnd.h"

void iSndSetMode() {}
