// The save and load screens and the autosave.
#pragma once

// The per-frame autosave step.
void zSaveLoadAutoSaveUpdate();
// The save screen's blocking loop; returns when saving is over.
void zSaveLoad_SaveLoop();
