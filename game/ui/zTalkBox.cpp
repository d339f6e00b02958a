#include "game/ui/zTalkBox.h"

void ztalkbox::load_settings(xIniFile&) {}
