#!/usr/bin/env bash
# Renews the reference run kept under tests/golden on purpose: the demo's replay hashes
# (demo.hash, 1,800 frames with the demo's pad script), the SHA-256 sum of the run's mixed
# sound (demo.wav.sha256, of its WAV file) and the golden pictures of frame 5 (the first
# screen's legal text), 12 (the start-up progress bar), 300 (the opening cutscene with its
# subtitle), 720 (seen from the marker camera) and the route's frames 500 (on the marker, the
# shadows), 876 (above the crate), 1010 (the shake at the ramp's foot), 1070 (a rolling
# boulder's blob shadow), 1100 (on the ramp), 1172 (the wall jump's launch off
# the blue panel), 1355 (against the far wall), 1480 (sliding over the slick patch), 1700
# (at the goal), 1705 (going black over the cut to the goal's fly-through) and 1798 (the
# goal's fly-through), and 430 (the controller-missing message while the controller is pulled
# out).
# Run it when a change is meant to alter what the demo shows or does, look at the new
# picture, and commit the files with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
mkdir -p tests/golden
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=1800 \
    -png=5,12,300,500,720,876,1010,1070,1100,1172,1355,1480,1700,1705,1798,430 -pngdir=tests/golden -hash=tests/golden/demo.hash \
    -wav=build/release/golden.wav
sha256sum <build/release/golden.wav | cut -d' ' -f1 >tests/golden/demo.wav.sha256
echo "renewed tests/golden/demo.hash, demo.wav.sha256 and the frames 5, 12, 300, 500, 720, 876, 1010, 1070, 1100, 1172, 1355, 1480, 1700, 1705, 1798, 430"
# The bungee run (BUNGEE.PAD): its two pictures and the SHA-256 sum of its sound.
mkdir -p build/release/bungee
./build/release/qv27 -data=build/release/demo -input=build/release/demo/BUNGEE.PAD -frames=1150 \
    -png=780,1030 -pngdir=build/release/bungee -wav=build/release/bungee/bungee.wav
cp build/release/bungee/frame000780.png tests/golden/bungee_hanging.png
cp build/release/bungee/frame001030.png tests/golden/bungee_throw.png
sha256sum <build/release/bungee/bungee.wav | cut -d' ' -f1 >tests/golden/bungee.wav.sha256
echo "renewed tests/golden/bungee_hanging.png, bungee_throw.png and bungee.wav.sha256"
# The cruise bubble (CRUISE.PAD): the aim, the ride, the blast's rings and the survey of the
# blast.
mkdir -p build/release/cruise
./build/release/qv27 -data=build/release/demo -input=build/release/demo/CRUISE.PAD -frames=1150 \
    -png=850,1000,1030,1040 -pngdir=build/release/cruise
cp build/release/cruise/frame000850.png tests/golden/cruise_aim.png
cp build/release/cruise/frame001000.png tests/golden/cruise_ride.png
cp build/release/cruise/frame001030.png tests/golden/cruise_rings.png
cp build/release/cruise/frame001040.png tests/golden/cruise_survey.png
echo "renewed tests/golden/cruise_aim.png, cruise_ride.png, cruise_rings.png and cruise_survey.png"
# The goo pool (GOO.PAD with THROW.INI): crossing the freezing pool and the pool melting.
mkdir -p build/release/goo
./build/release/qv27 -data=build/release/demo -ini=THROW.INI -input=build/release/demo/GOO.PAD \
    -frames=930 -png=470,850 -pngdir=build/release/goo
cp build/release/goo/frame000470.png tests/golden/goo_frozen.png
cp build/release/goo/frame000850.png tests/golden/goo_melt.png
echo "renewed tests/golden/goo_frozen.png and goo_melt.png"
# The straight shots (SHOTS.PAD with HAZLAB.INI and SHOTS.HAZ): a keg in flight, the keg sent
# back by the spin as a reflection, a popper rock's burst.
mkdir -p build/release/shots
./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/SHOTS.PAD \
    -hazards=build/release/demo/SHOTS.HAZ -frames=460 -png=190,210,415 -pngdir=build/release/shots
cp build/release/shots/frame000190.png tests/golden/shots_keg.png
cp build/release/shots/frame000210.png tests/golden/shots_reflect.png
cp build/release/shots/frame000415.png tests/golden/shots_rock.png
echo "renewed tests/golden/shots_keg.png, shots_reflect.png and shots_rock.png"
# The knock-out corner (DEFEAT.PAD with DEFEAT.INI): the spun robot's flight, the robot gone
# with its points counting up, the robot grown back.
mkdir -p build/release/defeat
./build/release/qv27 -data=build/release/demo -ini=DEFEAT.INI -input=build/release/demo/DEFEAT.PAD \
    -frames=450 -png=235,290,420 -pngdir=build/release/defeat
cp build/release/defeat/frame000235.png tests/golden/defeat_flight.png
cp build/release/defeat/frame000290.png tests/golden/defeat_gone.png
cp build/release/defeat/frame000420.png tests/golden/defeat_regrown.png
echo "renewed tests/golden/defeat_flight.png, defeat_gone.png and defeat_regrown.png"
# The spit (SPIT.PAD with HAZLAB.INI and SPIT.HAZ): a blob's splash on him, three puddles
# spread round him, the splat and the spawn balls' ribbons over the yard.
mkdir -p build/release/spit
./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/SPIT.PAD \
    -hazards=build/release/demo/SPIT.HAZ -frames=600 -png=131,285,520 -pngdir=build/release/spit
cp build/release/spit/frame000131.png tests/golden/spit_hit.png
cp build/release/spit/frame000285.png tests/golden/spit_puddles.png
cp build/release/spit/frame000520.png tests/golden/spit_spawn.png
echo "renewed tests/golden/spit_hit.png, spit_puddles.png and spit_spawn.png"
# The zap-gun robots (ZAPPERS.PAD with ZAPPERS.INI): the zapper's scanning lasers over the
# first character and its beam, and the SHA-256 sum of the run's sound.
mkdir -p build/release/zappers
./build/release/qv27 -data=build/release/demo -ini=ZAPPERS.INI -input=build/release/demo/ZAPPERS.PAD \
    -frames=300 -png=150,180 -pngdir=build/release/zappers -wav=build/release/zappers/zappers.wav
cp build/release/zappers/frame000150.png tests/golden/zappers_scan.png
cp build/release/zappers/frame000180.png tests/golden/zappers_beam.png
sha256sum <build/release/zappers/zappers.wav | cut -d' ' -f1 >tests/golden/zappers.wav.sha256
echo "renewed tests/golden/zappers_scan.png, zappers_beam.png and zappers.wav.sha256"
# The ambush (AMBUSH.PAD with ENEMIES.INI): the leap out of hiding, the robots startled by
# the wanderer's yell, the cheered robot taunting.
mkdir -p build/release/ambush
./build/release/qv27 -data=build/release/demo -ini=ENEMIES.INI -input=build/release/demo/AMBUSH.PAD \
    -frames=420 -png=100,220,300 -pngdir=build/release/ambush
cp build/release/ambush/frame000100.png tests/golden/ambush_leap.png
cp build/release/ambush/frame000220.png tests/golden/ambush_spooked.png
cp build/release/ambush/frame000300.png tests/golden/ambush_taunt.png
echo "renewed tests/golden/ambush_leap.png, ambush_spooked.png and ambush_taunt.png"
# The carried robot (CARRY.PAD with CARRY.INI): held over his head, then thrown.
mkdir -p build/release/carry
./build/release/qv27 -data=build/release/demo -ini=CARRY.INI -input=build/release/demo/CARRY.PAD \
    -frames=520 -png=460,505 -pngdir=build/release/carry
cp build/release/carry/frame000460.png tests/golden/carry_carried.png
cp build/release/carry/frame000505.png tests/golden/carry_thrown.png
echo "renewed tests/golden/carry_carried.png and carry_thrown.png"
# The busy yard (BUSY.PAD with BUSY.INI): the walk in among the 32 robots and the thick of
# the fight.
mkdir -p build/release/busy
./build/release/qv27 -data=build/release/demo -ini=BUSY.INI -input=build/release/demo/BUSY.PAD \
    -frames=720 -png=120,320 -pngdir=build/release/busy
cp build/release/busy/frame000120.png tests/golden/busy_walk_in.png
cp build/release/busy/frame000320.png tests/golden/busy_thick.png
echo "renewed tests/golden/busy_walk_in.png and busy_thick.png"
bash scripts/contact-sheet.sh >/dev/null && echo "remade docs/demo-goldens.png (look at it)"
