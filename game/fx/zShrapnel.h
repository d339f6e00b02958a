// Fragments and shrapnel.
#pragma once

void zShrapnel_GameInit();
