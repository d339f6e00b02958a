// The cutscene effect tables and the callbacks written for one cutscene or one family of
// them: hazards thrown across the set, exhaust and sparks, dust rings, a ribbon between two
// bones, a two-ended laser, lightning and the breaking floor. The tables are static and
// writable (each playing starts them afresh); the lists are registered at start-up.
#pragma once

#include "game/fx/zCineFX.h"

struct NMELaser;

// Each list of cutscene rows, ending with a null name, in registration order.
extern NCINCutMap* const g_ncinLists[];
extern const int32_t g_ncinListCount;

// Fills the zapper introduction's two laser records when its cutscene is in the packs.
void zCineFX_ZapperIntro_PostInit();

// The life a launched hazard gets (window = tend - tbeg): rule 1 takes vecC.x when it is 0 or
// more, else the window (0.25 when the window is shorter than 0.00001); rule 2 takes vecC.x
// from 0.25 on, else the window but at least 0.25; rule 3 the same from above 0.25.
float zCineFXLaunchLife(int32_t rule, float vecCx, float window);

namespace CineFXTableTest {
extern NCINEntry g_TR02_cin_test[];
extern const NCINStreakDef g_td_streak_1;
void NCIN_upd_test(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
} // namespace CineFXTableTest
namespace CineFXGeneral {
extern NCINEntry g_cinfx_100Percent[];
}
namespace IntroJelly {
extern NCINEntry g_BB02_JellyIntro[];
// The jellyfish's lightning: a bolt of the warning preset for the window and a quarter second
// more (at least 0.1 s of window), killed at the ending call; no free bolt ends the entry.
void NCIN_BB02JellyLight_Upd(const zCutsceneMgr*, NCINEntry* e, int32_t ending);
} // namespace IntroJelly
namespace IntroTurret {
extern NCINEntry g_TT01_TurretIntro[];
}
namespace IntroFogger {
extern NCINEntry g_BB03_FoggerIntro[];
}
namespace IntroSlammer {
extern NCINEntry g_DE01_SlammerIntro[];
}
namespace IntroBuckOTron {
extern NCINEntry g_BB03_BuckOTronIntro[];
}
namespace IntroFlinger {
extern NCINEntry g_DE01_FlingerIntro[];
}
namespace IntroSpinner {
extern NCINEntry g_TT01_SpinnerIntro[];
}
namespace IntroPopper {
extern NCINEntry g_TR02_cin_popperIntro[];
}
namespace IntroZapper {
extern NCINEntry g_JK01_introZapper[];
// The gun's laser: end A at offset vecA of this entry's model and bone, end B at offset vecB
// of bone intB of model intA, each kept as last seen; drawn from the kept ends once both
// have been seen.
void NCIN_ZapGunLaser_AR(const zCutsceneMgr*, NCINEntry* e, RpAtomic*, RwMatrixTag* m,
                         uint32_t model, uint32_t);
namespace LazData {
extern NMELaser laser_sight;
extern NMELaser laser_main;
} // namespace LazData
} // namespace IntroZapper
namespace CinFXFrogFish {
extern NCINEntry g_B101_FrogFishIntro[];
extern NCINEntry g_B101_FrogFishDeath[];
} // namespace CinFXFrogFish
namespace CinFXKorOne {
extern NCINEntry g_B201_KorOneIntro[];
extern NCINEntry g_B201_KorOneDeath[];
} // namespace CinFXKorOne
namespace CinFXKorTwo {
extern NCINEntry g_B301_KorTwoIntro[];
extern NCINEntry g_B301_KorTwoDeath[];
} // namespace CinFXKorTwo
namespace CinFXZorvath {
extern NCINEntry g_B401_ZorvathIntro[];
extern NCINEntry g_B401_ZorvathTran[];
extern NCINEntry g_B401_ZorvathDefeat[];
extern NCINEntry g_B401_ZorvathDeath[];
// The broken floor: the floor object (0xE2BA79D0) is sent Enable, the shrapnel-launch event
// with the shrapnel asset 0xF07A4606 and Invisible, and the broken floor's geometry
// (0x56320732, a "JSP " asset) is shown; each part is skipped when its object or asset is
// missing. No model filter: it acts once for every model of the cutscene.
void NCIN_FloorDestroy(const zCutsceneMgr*, NCINEntry*, RpAtomic*, RwMatrixTag*, uint32_t,
                       uint32_t);
} // namespace CinFXZorvath
namespace CineFXSceneBB02 {
extern NCINEntry g_cinfx_BB02_manager[];
}
namespace CineFXSceneDE01 {
extern NCINEntry g_cinfx_DE01_tower[];
}
namespace CineFXSceneTR02 {
extern NCINEntry g_cinfx_TR02_cliff[];
extern NCINEntry g_cinfx_TR02_cave[];
} // namespace CineFXSceneTR02
namespace CineFXSceneJK01 {
extern NCINEntry g_cinfx_JK01_tvcrash[];
}
namespace CineFXScenePT01 {
extern NCINEntry g_cinfx_PT01_statue[];
}
namespace CineFXScenePT02 {
extern NCINEntry g_PT02_carleap[];
}
