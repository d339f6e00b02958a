// The per-cutscene effect tables.
#pragma once

void zCineFXStartup();
