// Custom particle commands.
#pragma once

void zParCmdInit();
