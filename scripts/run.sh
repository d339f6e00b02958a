#!/usr/bin/env bash
# Builds QV27 and runs it headless on the demo data for a bounded number of frames, with
# the demo's pad script as the controller (its route through DM01, data/demo/DEMO.PAD), and
# writes PNG pictures into build/release: frame 5 (the first screen's legal text), 12 (the
# start-up progress bar), 300 (the scene's opening cutscene with its subtitle), 500 (on the
# marker: his shadow and the hanging boulder's), 720 (the marker camera's view), 876 (at the
# top of the jump onto the crate), 1010 (the camera shaking at the ramp's foot), 1070 (a
# rolling boulder's blob shadow), 1100 (running up the ramp), 1172 (launching the wall jump
# off the blue panel), 1355 (pushing against the far wall, a lens flare above it), 1480 (sliding over the slick
# patch), 1700 (at the goal), 1705 (the screen going black over the cut to the goal's
# fly-through) and 1798 (the goal's fly-through), as frame000300.png and so on, the first
# frame the loading thread draws while DM01 loads (the loading screen with the scene's name)
# as loading01.png, and the run's mixed sound as build/release/demo.wav.
# It then plays the attacks' corner (data/demo/ATTACK.PAD) and writes into
# build/release/attack frame 908 (the bubble bash rising past the hanging boulder) and frame
# 1016 and 1026 (the bubble spin turning him round, its ribbon sweeping after his hand, the
# button pressed and going down; the button's points, the player's first, have opened the
# first-upgrade tutorial in the talk box), and plays it again with the bash upgraded
# (GAUNTLET.INI), writing into build/release/attack/gauntlet frame 1095 (the gauntlet on the
# boulder gone off in its two explosion rings). Then MOVES.PAD
# plays the moves' course in DM01's south-east (ledge, slide track, ridden platform,
# springboard) and writes its pictures into build/release/moves/. Then BOWL.PAD
# bowls the ball at the crates of DM01's bowling lane and writes
# the frame of the rolling ball (990) into build/release/bowl. Then ENTITY.PAD walks to the
# entity corner in DM01's north-west and writes into build/release/entity the lamp shown
# while the sliding platform is in the trigger, hidden once it has left, and the player
# against the checkpoint post. Last DISC.PAD plays with the
# disc cover reported open while the demo scene's first long read waits (-dischold) and
# writes the cover message in the console's ROM font (260) and the game after the reset
# button's restart (1090) into build/release/disc. Then PLATFORMS.PAD walks over the
# platforms' corner in DM01's south-west and writes into build/release/platforms the see-saw
# tilted under the player (1140), the breakaway fading as it collapses (1262), the lift
# up with him (1440), the lift cracked by his bubble bash from below (1660) and gone after the
# second (1738). Then the route again to write into build/release/hud the goal's banner
# sliding in from the left (1682) and in place on its plate (1700).
# Extra arguments go to the program (for example -frames=2000 -png=600,800).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh
qv27_configure build/release Release -DQV27_TESTS=OFF
cmake --build build/release
./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=1800 \
    -png=5,12,300,500,720,876,1010,1070,1100,1172,1355,1480,1700,1705,1798 -pngloading -pngdir=build/release -wav=build/release/demo.wav "$@"
mkdir -p build/release/attack && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/ATTACK.PAD -frames=1030 -png=908,1016,1026 -pngdir=build/release/attack
mkdir -p build/release/attack/gauntlet && ./build/release/qv27 -data=build/release/demo -ini=GAUNTLET.INI -input=build/release/demo/ATTACK.PAD -frames=1100 -png=1095 -pngdir=build/release/attack/gauntlet
mkdir -p build/release/moves && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/MOVES.PAD -frames=1382 -png=994,1150,1280,1380 -pngdir=build/release/moves
mkdir -p build/release/bowl && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/BOWL.PAD -frames=1010 -png=990 -pngdir=build/release/bowl
mkdir -p build/release/entity && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/ENTITY.PAD -frames=1202 -png=1000,1080,1200 -pngdir=build/release/entity
mkdir -p build/release/disc && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/DISC.PAD -frames=1100 -dischold=8160:120:cover -png=260,1090 -pngdir=build/release/disc
mkdir -p build/release/platforms && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/PLATFORMS.PAD -frames=1740 -png=1140,1262,1440,1660,1738 -pngdir=build/release/platforms
# PICKUPS.PAD runs west through the pickups of DM01's west half and writes into
# build/release/pickups the shinies flying to the player (1040) and the token rising with the
# crate the fifth shiny showed (1080).
mkdir -p build/release/pickups && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/PICKUPS.PAD -frames=1082 -png=1040,1080 -pngdir=build/release/pickups
# BUNGEE.PAD jumps at the platform's face under the bungee hook, bounces, sways into the
# platform's edge, dives and lets go onto the drop point; it writes into build/release/bungee
# the player hanging on the stretched cord seen from above the hook (780), the throw toward
# the drop point (1030) and the run's sound (bungee.wav, its SHA-256 sum kept in
# tests/golden/bungee.wav.sha256).
mkdir -p build/release/bungee && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/BUNGEE.PAD -frames=1150 -png=780,1030 -pngdir=build/release/bungee -wav=build/release/bungee/bungee.wav
# MENU.PAD opens the title screen's options, changes them, goes back and starts the game; it
# writes into build/release/menus the title (105) and the options screen (195).
mkdir -p build/release/menus && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/MENU.PAD -frames=240 -png=105,195 -pngdir=build/release/menus
# CREDITS.PAD focuses the title's "Credits" and rolls the credits; it writes into
# build/release/credits the roll under way (340) and the title after it, "Credits" focused
# (730).
mkdir -p build/release/credits && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/CREDITS.PAD -frames=740 -png=340,730 -pngdir=build/release/credits
# PROPS.PAD walks west of the start to the props and writes into build/release/props the sign
# turned to the camera (947), the button its bubble spin pressed, down on its pressed model
# (1060), the crate its next spin cracked (1180) and the shiny the broken crate drops (1200).
mkdir -p build/release/props && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/PROPS.PAD -frames=1202 -png=947,1060,1180,1200 -pngdir=build/release/props
# RINGS.PAD runs the ring course south of the water strip in DM01's west half and writes into
# build/release/rings the first five rings shown ahead (1000), the fourth ring pulsing red as
# its time runs short (1050) and the course done, the rings gone (1120).
mkdir -p build/release/rings && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/RINGS.PAD -frames=1122 -png=1000,1050,1120 -pngdir=build/release/rings
# LIGHTS.PAD runs north past the disco floor in DM01's west half and writes into
# build/release/lights the floor mid-pattern (985), the red light flickering on the floor once
# the spotlight's cone has found the player (1045) and the cone from the lamp head past him
# (1125).
mkdir -p build/release/lights && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/LIGHTS.PAD -frames=1127 -png=985,1045,1125 -pngdir=build/release/lights
# HAZARDS.PAD walks to the hazards' corner in DM01's south-west and writes into
# build/release/hazards the steam vent blowing on the player as its damage phase starts (1212)
# and the lightning between the posts striking him, the generator's arcs beyond (1364).
mkdir -p build/release/hazards && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/HAZARDS.PAD -frames=1366 -png=1212,1364 -pngdir=build/release/hazards
# TALK.PAD walks into the question north-east of the marker and writes into build/release/talk
# the question (940) and the answer after A (970).
mkdir -p build/release/talk && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/TALK.PAD -frames=972 -png=940,970 -pngdir=build/release/talk
mkdir -p build/release/hud && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/DEMO.PAD -frames=1701 -png=1682,1700 -pngdir=build/release/hud
# CAR.PAD drives the car through the car scene DM03 (booted by CAR.INI) and writes into
# build/release/car the damaged car spinning on the ramp (240), in the air off the ramp (270),
# steering in a curve (460), its body leaning in the curve (480), its brake lights lit (545)
# and the run's sound (car.wav: engine, ignition, surfaces, reverse beep, horn).
mkdir -p build/release/car && ./build/release/qv27 -data=build/release/demo -ini=CAR.INI -input=build/release/demo/CAR.PAD -frames=620 -png=240,270,460,480,545 -pngdir=build/release/car -wav=build/release/car/car.wav
# BALL.PAD rolls the first character as the rolling ball through the ring course of BL01
# (booted by BALL.INI) and writes into build/release/ball the rings ahead of the ball (150)
# and its last ring (200).
mkdir -p build/release/ball && ./build/release/qv27 -data=build/release/demo -ini=BALL.INI -input=build/release/demo/BALL.PAD -frames=320 -png=150,200 -pngdir=build/release/ball
# THROW.PAD plays DM02 with the second character (booted by THROW.INI) and writes into
# build/release/throw the first fruit in flight (90), the crate in flight beside the stack of
# two fruits (247) and the stack's upper fruit flashing as its time runs out (440).
mkdir -p build/release/throw && ./build/release/qv27 -data=build/release/demo -ini=THROW.INI -input=build/release/demo/THROW.PAD -frames=480 -png=90,247,440 -pngdir=build/release/throw
# BUS.PAD plays DM02 with both characters (booted by BUS.INI): the first walks to the bus
# stop and rides; build/release/bus holds the second character playing on after the switch
# (220).
mkdir -p build/release/bus && ./build/release/qv27 -data=build/release/demo -ini=BUS.INI -input=build/release/demo/BUS.PAD -frames=360 -png=220 -pngdir=build/release/bus
# LASSO.PAD plays DM02 with the second character, once with his tongue (LASSO.INI) and once
# with his rope (LASSOROPE.INI): build/release/lasso holds each swing out under the hitch (200)
# as tongue/frame000200.png and rope/frame000200.png.
mkdir -p build/release/lasso/tongue build/release/lasso/rope && ./build/release/qv27 -data=build/release/demo -ini=LASSO.INI -input=build/release/demo/LASSO.PAD -frames=420 -png=200 -pngdir=build/release/lasso/tongue
./build/release/qv27 -data=build/release/demo -ini=LASSOROPE.INI -input=build/release/demo/LASSO.PAD -frames=420 -png=200 -pngdir=build/release/lasso/rope
# TELEPORT.PAD plays DM02 with the first character (booted by BUS.INI): he walks back past
# teleport box B to box A, both opening as he comes near, drops into A and is thrown out of B;
# build/release/teleport holds him in box A (154) and flying out of box B (240).
mkdir -p build/release/teleport && ./build/release/qv27 -data=build/release/demo -ini=BUS.INI -input=build/release/demo/TELEPORT.PAD -frames=330 -png=154,240 -pngdir=build/release/teleport
# SAVE.PAD plays DM01 to the goal and saves at its save point into game slot 2 (the third) of a
# fresh card in build/release/saves/card, writing the slot screen (1030) and the game resumed
# with "Game saved." (1060); LOAD.PAD then loads that game from the title's load screens,
# writing the slot list showing it (200) and DM01 resumed (690).
rm -rf build/release/saves && mkdir -p build/release/saves && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/SAVE.PAD -frames=1100 -save=build/release/saves/card -png=1030,1060 -pngdir=build/release/saves
mkdir -p build/release/saves/load && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/LOAD.PAD -frames=700 -save=build/release/saves/card -png=200,690 -pngdir=build/release/saves/load
# CARDCHECK.PAD answers the memory-card check at start-up with A (go on without saving): once
# with no card (-save=none), writing the no-card message (30) and DM01 played on without
# saving (450) into build/release/cardcheck, once with a card without room (five blocks, made
# by the card tool), writing the no-space screen (30) into build/release/cardcheck/full.
mkdir -p build/release/cardcheck && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/CARDCHECK.PAD -frames=452 -save=none -png=30,450 -pngdir=build/release/cardcheck
rm -rf build/release/cardcheck/full && mkdir -p build/release/cardcheck/full && ./build/release/cardtool make build/release/cardcheck/full/card blocks=5 && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/CARDCHECK.PAD -frames=62 -save=build/release/cardcheck/full/card -png=30 -pngdir=build/release/cardcheck/full
# The title's extras screen (EXTRAS.PAD): the grid with the costume switched on (180) and the
# art gallery's second picture (270) into build/release/extras.
mkdir -p build/release/extras && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/EXTRAS.PAD -frames=330 -png=180,270 -pngdir=build/release/extras
# OOB.PAD runs off DM01's open south edge into the out-of-bounds pit; a second after he lands
# the rescue's hand lifts him out as the screen fades to black, and sets him down at the
# check point as it fades in again. It writes into build/release/oob the hand holding him over
# the half-black screen (1220) and him set down at the check point (1525).
mkdir -p build/release/oob && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/OOB.PAD -frames=1530 -png=1220,1525 -pngdir=build/release/oob
# CRUISE.PAD launches the cruise bubble at the marker: the first character aims while the
# camera swings round him, fires, the camera rides the bubble over the crates with its overlay
# marking a target beyond the far wall, and the bubble is detonated 12 units away; it writes
# into build/release/cruise the aim (850), the throw with the wand in his hand (880), the ride
# (1000), the blast's rings (1030) and the survey of the blast (1040).
mkdir -p build/release/cruise && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/CRUISE.PAD -frames=1150 -png=850,880,1000,1030,1040 -pngdir=build/release/cruise
# ENEMIES.PAD walks the first character up the path of the enemies' yard NM01 (booted by
# ENEMIES.INI): build/release/enemies holds the yard at the start, two robots patrolling the
# square of move points ahead, one wandering east of the path, the plain robot and the common
# enemy west of it (50), the walk toward the square (200) and the turn east (250).
mkdir -p build/release/enemies && ./build/release/qv27 -data=build/release/demo -ini=ENEMIES.INI -input=build/release/demo/ENEMIES.PAD -frames=340 -png=50,200,250 -pngdir=build/release/enemies
# NMEIDLE.PAD stands the first character by the enemies of NM01 (booted by ENEMIES.INI), the
# plain robot looping "Idle" and the common enemy "Idle01" as their idle goals started them:
# build/release/nmeidle holds two frames half the robot's two-second loop apart (240, 300).
mkdir -p build/release/nmeidle && ./build/release/qv27 -data=build/release/demo -ini=ENEMIES.INI -input=build/release/demo/NMEIDLE.PAD -frames=302 -png=240,300 -pngdir=build/release/nmeidle
# PATROL.PAD watches the robots of NM01 (booted by ENEMIES.INI) from the start:
# build/release/patrol holds one waiting two seconds at the square's corner C (100), one
# rounding corner B (350) and the wanderer away from its wander point (560).
mkdir -p build/release/patrol && ./build/release/qv27 -data=build/release/demo -ini=ENEMIES.INI -input=build/release/demo/PATROL.PAD -frames=900 -png=100,350,560 -pngdir=build/release/patrol
# HIT.PAD walks the first character of NM01 (booted by ENEMIES.INI) to the wanderer, whose
# trigger's blows play its hit sound once, then west through the trigger hiding the plain robot
# and the wanderer and the one showing them again: build/release/hit holds the plain robot gone
# (285), back (420) and the run's sound (hit.wav, its SHA-256 sum in tests/golden/hit.wav.sha256).
mkdir -p build/release/hit && ./build/release/qv27 -data=build/release/demo -ini=ENEMIES.INI -input=build/release/demo/HIT.PAD -frames=480 -png=285,420 -pngdir=build/release/hit -wav=build/release/hit/hit.wav
# TURRETS.PAD plays the turrets' corner TU01 (booted by TURRETS.INI): build/release/turrets
# holds turret balls in flight toward him (300), the barrel turret gone in its burst (524),
# the spiral's steam knocking him back (716) and the turner killed (900).
mkdir -p build/release/turrets && ./build/release/qv27 -data=build/release/demo -ini=TURRETS.INI -input=build/release/demo/TURRETS.PAD -frames=960 -png=300,524,716,900 -pngdir=build/release/turrets
# WATERFALL.PAD walks to the waterfall over DM01's far wall and writes into
# build/release/waterfall the fall with its mist and splashes (1060) and the wall bare after a
# trigger has sent its generators Off (1290).
mkdir -p build/release/waterfall && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/WATERFALL.PAD -frames=1420 -png=1060,1290 -pngdir=build/release/waterfall
# BOWL.PAD again with the bowl upgraded (BOWL2.INI): the second ball's "Just Sparks" at the
# crates, build/release/bowl2 frame 1000.
mkdir -p build/release/bowl2 && ./build/release/qv27 -data=build/release/demo -ini=BOWL2.INI -input=build/release/demo/BOWL.PAD -frames=1010 -png=1000 -pngdir=build/release/bowl2
# STUN.PAD (STUN.INI) has the second character belly-flop in DM02 as a trigger sets the snow
# falling: build/release/stun frame 280, the stun rings spreading beside a crate (stun_rings.png).
mkdir -p build/release/stun && ./build/release/qv27 -data=build/release/demo -ini=STUN.INI -input=build/release/demo/STUN.PAD -frames=330 -png=280 -pngdir=build/release/stun
# BLASTS.PAD (HAZLAB.INI) with the hazard script BLASTS.HAZ: blasts (build/release/blasts
# frames 135, 150), slam dust (170) and splash rings of four liquids with a droplet and a bow
# wave (200) in DM02, then an explosion at the first character's feet costs him a unit of
# health (frame 262).
mkdir -p build/release/blasts && ./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/BLASTS.PAD -hazards=build/release/demo/BLASTS.HAZ -frames=340 -png=135,150,170,200,262 -pngdir=build/release/blasts
# GOO.PAD (THROW.INI) throws the freezy fruit into DM02's goo pool: build/release/goo holds him
# crossing the freezing pool under the snow with the countdown (470) and the pool melting (850).
mkdir -p build/release/goo && ./build/release/qv27 -data=build/release/demo -ini=THROW.INI -input=build/release/demo/GOO.PAD -frames=930 -png=470,850 -pngdir=build/release/goo
# SHOTS.PAD (HAZLAB.INI) with the hazard script SHOTS.HAZ: a keg in flight at the first
# character (build/release/shots frame 190), sent back by his spin as a reflection trailing
# rings (210), a popper rock's gas burst on the floor (415).
mkdir -p build/release/shots && ./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/SHOTS.PAD -hazards=build/release/demo/SHOTS.HAZ -frames=460 -png=190,210,415 -pngdir=build/release/shots
# BLASTS.PAD (HAZLAB.INI) with the hazard script BLASTS.HAZ: blasts, slam dust and splash
# rings of four liquids in DM02 (build/release/blasts frames 135, 190), then an explosion at
# the first character's feet costs him a unit of health (frame 262).
mkdir -p build/release/blasts && ./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/BLASTS.PAD -hazards=build/release/demo/BLASTS.HAZ -frames=340 -png=135,190,262 -pngdir=build/release/blasts
# ARCS.PAD (HAZLAB.INI) with ARCS.HAZ: a knife lands short of the first character and
# flames, a second hits him, a golf ball's dust rings grow over him, junk rises, a bomb bursts
# into five bomblets and zap balls burst (build/release/arcs).
mkdir -p build/release/arcs && ./build/release/qv27 -data=build/release/demo -ini=HAZLAB.INI -input=build/release/demo/ARCS.PAD -hazards=build/release/demo/ARCS.HAZ -frames=520 -png=80,100,130,200,240,310,330,360,430,445 -pngdir=build/release/arcs
# FIRE.PAD runs to the fire's corner in DM01's east: the trigger lights the flame emitter, the
# kelp beside it burns and the spin strikes the other (build/release/fire frames 1000, 1060
# and 1290: the fire on, the kelp burning, the kelp burnt).
mkdir -p build/release/fire && ./build/release/qv27 -data=build/release/demo -input=build/release/demo/FIRE.PAD -frames=1292 -png=1000,1060,1290 -pngdir=build/release/fire
