// The game's particles.
#pragma once

void zParticlePreRender();
