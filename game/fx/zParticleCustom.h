// The game's custom particle effects.
#pragma once

inline void zParticleCustomSceneEnter() {} // hook: until zParticleCustom
