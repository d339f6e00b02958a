// The game state a replay check compares frame after frame: what would make two runs of
// the same data and pad script go different ways if it differed.
#pragma once

struct hostHash;

// Feeds into `h`: the game's mode and state and its frame counter; while a scene is
// ready (loaded, not being left), its id and every object's id, base type and base flags
// in creation order, every entity's visible bits, frame transform and velocity and its
// model's matrix, every counter's count and state, every timer's state and seconds left,
// and the player's position; the random generator's position; the serialiser's main
// buffer (the state the last save wrote). Reads only; safe at any retrace.
void zStateHashFeed(hostHash& h);
// The scene's part of it: while a scene is ready, its id, objects and the player's position
// as above (a word saying whether it is ready first). Nothing that counts frames since
// power-on: a scene played twice in one run feeds the same on its second visit.
void zStateHashSceneFeed(hostHash& h);
// Feeds into `h` the saved progress: every claimed save client's id and its bytes, in
// ascending id order. A save writes exactly these and a load fills them back, so a run that
// loads a game feeds what the run that saved it fed after its save. Reads only.
void zStateHashProgress(hostHash& h);
