/*
 * Maps numeric event ids to display names through one fixed table of string literals. The table
 * has one entry per id except a single gap, so the lookup splits at that gap. Ids below the gap
 * index the table directly, and ids above it index one entry lower. The gap itself and any id past
 * the last named one give null. The names are string literals with static storage, so a returned
 * pointer stays valid for the whole run and is never freed by the caller.
 */
#include "core/event/xEvent.h"

namespace {

// In id order; id 296 has no name, so the names from 297 on sit one entry lower.
const char* const kEventNames[xEventNameCount] = {
    "Unknown",                          // 0
    "Enable",                           // 1
    "Disable",                          // 2
    "Visible",                          // 3
    "Invisible",                        // 4
    "EnterPlayer",                      // 5
    "ExitPlayer",                       // 6
    "TouchPlayer",                      // 7
    "ControlOff",                       // 8
    "ControlOn",                        // 9
    "Reset",                            // 10
    "Increment",                        // 11
    "Decrement",                        // 12
    "Open",                             // 13
    "Close",                            // 14
    "Toggle",                           // 15
    "Teleport Player",                  // 16
    "OutOfBounds",                      // 17
    "Run",                              // 18
    "Stop",                             // 19
    "Expired",                          // 20
    "Move",                             // 21
    "Destroy",                          // 22
    "Pause",                            // 23
    "Play",                             // 24
    "PlayOne",                          // 25
    "PlayMaybe",                        // 26
    "RoomStart",                        // 27
    "Invalidate",                       // 28
    "Tilt",                             // 29
    "Untilt",                           // 30
    "Arrive",                           // 31
    "Mount",                            // 32
    "Dismount",                         // 33
    "Break",                            // 34
    "Pickup",                           // 35
    "Death",                            // 36
    "Kill",                             // 37
    "On",                               // 38
    "Off",                              // 39
    "Patrol On",                        // 40
    "Patrol Off",                       // 41
    "Wander On",                        // 42
    "Wander Off",                       // 43
    "Detect Player On",                 // 44
    "Detect Player Off",                // 45
    "Chase Player On",                  // 46
    "Chase Player Off",                 // 47
    "Go To Sleep",                      // 48
    "Wake Up Villain",                  // 49
    "Respawn",                          // 50
    "PlayerDeath",                      // 51
    "GiveChance",                       // 52
    "GiveShinyObjects",                 // 53
    "GiveHealth",                       // 54
    "ButtonPress",                      // 55
    "ButtonUnpress",                    // 56
    "ArriveHalfway",                    // 57
    "Hit",                              // 58
    "ButtonPressAction",                // 59
    "Evaluate",                         // 60
    "True",                             // 61
    "False",                            // 62
    "PadPressX",                        // 63
    "PadPressSquare",                   // 64
    "PadPressO",                        // 65
    "PadPressTriangle",                 // 66
    "PadPressL1",                       // 67
    "PadPressL2",                       // 68
    "PadPressR1",                       // 69
    "PadPressR2",                       // 70
    "PadPressStart",                    // 71
    "PadPressSelect",                   // 72
    "PadPressUp",                       // 73
    "PadPressDown",                     // 74
    "PadPressRight",                    // 75
    "PadPressLeft",                     // 76
    "FontBackdropOn",                   // 77
    "FontBackdropOff",                  // 78
    "UI Select",                        // 79
    "UI Unselect",                      // 80
    "UI Focus On",                      // 81
    "UI Focus Off",                     // 82
    "Collision On",                     // 83
    "Collision Off",                    // 84
    "Collision+Visible On",             // 85
    "Collision+Visible Off",            // 86
    "Scene Prepare",                    // 87
    "Scene Finish",                     // 88
    "Room Prepare",                     // 89
    "Room Finish",                      // 90
    "LobMaster Shoot",                  // 91
    "LobMaster Reset",                  // 92
    "FallToDeath",                      // 93
    "UI Focus On+Select",               // 94
    "UI Focus Off+Unselect",            // 95
    "Set Pad Config to Preset A",       // 96
    "Set Pad Config to Preset B",       // 97
    "Set Pad Config to Preset C",       // 98
    "Set Pad Config to Preset D",       // 99
    "Pad Vibrate On",                   // 100
    "Pad Vibrate Off",                  // 101
    "Mono Sound",                       // 102
    "Stereo Sound",                     // 103
    "Increase Master Volume",           // 104
    "Decrease Master Volume",           // 105
    "Increase Music Volume",            // 106
    "Decrease Music Volume",            // 107
    "Increase SFX Volume",              // 108
    "Decrease SFX Volume",              // 109
    "IntroState_Sony",                  // 110
    "IntroState_Publisher",             // 111
    "IntroState_Developer",             // 112
    "IntroState_License",               // 113
    "IntroState_Count",                 // 114
    "TitleState_Start",                 // 115
    "TitleState_Attract",               // 116
    "TitleState_Count",                 // 117
    "LoadState_SelectMemCard",          // 118
    "LoadState_SelectSlot",             // 119
    "LoadState_Loading",                // 120
    "LoadState_Count",                  // 121
    "OptionsState_Options",             // 122
    "OptionsState_Count",               // 123
    "SaveState_SelectMemCard",          // 124
    "SaveState_SelectSlot",             // 125
    "SaveState_Saving",                 // 126
    "SaveState_Count",                  // 127
    "PauseState_Pause",                 // 128
    "PauseState_Options",               // 129
    "PauseState_Count",                 // 130
    "GameState_FirstTime",              // 131
    "GameState_Play",                   // 132
    "GameState_LoseChance",             // 133
    "GameState_GameOver",               // 134
    "GameState_SceneSwitch",            // 135
    "GameState_Dead",                   // 136
    "SetIntroState_Sony",               // 137
    "SetIntroState_Publisher",          // 138
    "SetIntroState_Developer",          // 139
    "SetIntroState_License",            // 140
    "SetIntroState_Count",              // 141
    "SetTitleState_Start",              // 142
    "SetTitleState_Attract",            // 143
    "SetTitleState_Count",              // 144
    "SetLoadState_SelectMemCard",       // 145
    "SetLoadState_SelectSlot",          // 146
    "SetLoadState_Loading",             // 147
    "SetLoadState_Count",               // 148
    "SetOptionsState_Options",          // 149
    "SetOptionsState_Count",            // 150
    "SetSaveState_SelectMemCard",       // 151
    "SetSaveState_SelectSlot",          // 152
    "SetSaveState_Saving",              // 153
    "SetSaveState_Count",               // 154
    "SetPauseState_Pause",              // 155
    "SetPauseState_Options",            // 156
    "SetPauseState_Count",              // 157
    "SetGameState_FirstTime",           // 158
    "SetGameState_Play",                // 159
    "SetGameState_LoseChance",          // 160
    "SetGameState_GameOver",            // 161
    "SetGameState_SceneSwitch",         // 162
    "SetGameState_Dead",                // 163
    "Digup",                            // 164
    "GameState_Exit",                   // 165
    "SetGameState_Exit",                // 166
    "LobMaster Shoot From Widget",      // 167
    "Back",                             // 168
    "Cancel",                           // 169
    "Retry",                            // 170
    "Select Card",                      // 171
    "Select Slot",                      // 172
    "OK",                               // 173
    "VilHurtBoss",                      // 174
    "Attack",                           // 175
    "AttackOn",                         // 176
    "AttackOff",                        // 177
    "Drop pickup",                      // 178
    "UI Add Char",                      // 179
    "UI Del Char",                      // 180
    "UI String Empty",                  // 181
    "UI String Full",                   // 182
    "UI String Send As Cheat",          // 183
    "UI Set Max Chars",                 // 184
    "UI Cheat OK",                      // 185
    "UI Cheat Bad",                     // 186
    "VilReport_StartingChase",          // 187
    "VilReport_StartingAttack",         // 188
    "VilReport_StartingRetreat",        // 189
    "Preload",                          // 190
    "Done",                             // 191
    "Arcto",                            // 192
    "Digup Reaction",                   // 193
    "Set Check Point",                  // 194
    "AnimPlay",                         // 195
    "AnimPlayLoop",                     // 196
    "AnimStop",                         // 197
    "AnimPause",                        // 198
    "AnimResume",                       // 199
    "AnimTogglePause",                  // 200
    "AnimPlayRandom",                   // 201
    "AnimPlayMaybe",                    // 202
    "SetSpeed",                         // 203
    "Accelerate",                       // 204
    "MoveToTarget",                     // 205
    "SwingerFollow",                    // 206
    "Impact",                           // 207
    "StartTimer",                       // 208
    "FinishedTimer",                    // 209
    "UI Reset",                         // 210
    "SetScaleFactor",                   // 211
    "EnterEntity",                      // 212
    "ExitEntity",                       // 213
    "ENTER FLAGGED - DO NOT USE",       // 214
    "EXIT FLAGGED - DO NOT USE",        // 215
    "Drivenby",                         // 216
    "FollowTarget",                     // 217
    "FaceTarget",                       // 218
    "WatchTarget",                      // 219
    "CarChangeLaneRight",               // 220
    "CarChangeLaneLeft",                // 221
    "CarStart",                         // 222
    "CarSetSwerveMode",                 // 223
    "IncreaseSpeed",                    // 224
    "DecreaseSpeed",                    // 225
    "StartMoving",                      // 226
    "StopMoving",                       // 227
    "Swoosh",                           // 228
    "TurretDestroyed",                  // 229
    "NPC Speak Stop",                   // 230
    "StartRumbleEffect",                // 231
    "Navigate To",                      // 232
    "NPC Speak Start",                  // 233
    "NPC Alert",                        // 234
    "NPC Patrol Delay",                 // 235
    "NPC Scramble Action End",          // 236
    "VilFakeChaseOff",                  // 237
    "BossMMPushButton",                 // 238
    "VilReport_DecayComplete",          // 239
    "VilGuardWidget",                   // 240
    "TextureAnimateOn",                 // 241
    "TextureAnimateOff",                // 242
    "TextureAnimateToggle",             // 243
    "ColorEffectOn",                    // 244
    "ColorEffectOff",                   // 245
    "ColorEffectToggle",                // 246
    "SetTextureAnimGroup",              // 247
    "SetTextureAnimSpeed",              // 248
    "TextureAnimateStep",               // 249
    "Emit",                             // 250
    "Emitted",                          // 251
    "TranslucentOn",                    // 252
    "TranslucentOff",                   // 253
    "TranslucentToggle",                // 254
    "Zip Line Env Damage",              // 255
    "VilGangTalkOff",                   // 256
    "Give PowerUp",                     // 257
    "RaceTimerReset",                   // 258
    "Fire Cruise Bubble",               // 259
    "Car Success Anim Play",            // 260
    "Car Failure Anim Play",            // 261
    "Disable Group Contents",           // 262
    "NPC Charge",                       // 263
    "OccludeOn",                        // 264
    "OccludeOff",                       // 265
    "RaceTimerPause",                   // 266
    "RaceTimerResume",                  // 267
    "RaceTimerSetBestTime",             // 268
    "RaceTimerWarning1",                // 269
    "RaceTimerWarning2",                // 270
    "RaceTimerWarning3",                // 271
    "RingChallengeStart",               // 272
    "Car Stop",                         // 273
    "RingChallengeRun",                 // 274
    "RingChallengeReset",               // 275
    "RingChallengeSuccess",             // 276
    "RingChallengeFailed",              // 277
    "Formation Changed",                // 278
    "Charge Resume",                    // 279
    "Charge Pause",                     // 280
    "NPC Charge Stop",                  // 281
    "NPC Charge Completed",             // 282
    "Formation Charge Start",           // 283
    "SituationPlayerSuccess",           // 284
    "SituationPlayerFailure",           // 285
    "Show Hud",                         // 286
    "Hide Hud",                         // 287
    "      FADE OUT",                   // 288
    "SetRain",                          // 289
    "SetSnow",                          // 290
    "Script No Op",                     // 291
    "ScriptReset",                      // 292
    "WaitForInput",                     // 293
    "Play Movie",                       // 294
    "CelebrationAnimPlay",              // 295
    "MusicTrack Replace",               // 297
    "Forward",                          // 298
    "Reverse",                          // 299
    "RumbleTest - OBSOLETE",            // 300
    "RumbleLight - OBSOLETE",           // 301
    "RumbleMedium - OBSOLETE",          // 302
    "RumbleHeavy - OBSOLETE",           // 303
    "Screen Adjustment ON",             // 304
    "Screen Adjustment OFF",            // 305
    "Set as Skydome",                   // 306
    "Connect_IOwnYou",                  // 307
    "Vudadezad_WaveBegin",              // 308
    "Vudadezad_WaveComplete",           // 309
    "Vudadezad_NPCBorn",                // 310
    "Vudadezad_NPCKilled",              // 311
    "Vudadezad_MaxNPCExpired",          // 312
    "Vudadezad_Pause",                  // 313
    "Vudadezad_Resume",                 // 314
    "Set as Goo",                       // 315
    "NPCScript_ScriptBegin",            // 316
    "NPCScript_ScriptEnd",              // 317
    "NPCScript_ScriptReady",            // 318
    "NPCScript_Halt",                   // 319
    "NPCScript_SetPos",                 // 320
    "NPCScript_SetDir",                 // 321
    "NPCScript_LookNormal",             // 322
    "NPCScript_LookAlert",              // 323
    "NPCScript_FaceWidget",             // 324
    "NPCScript_FaceWidgetDone",         // 325
    "NPCScript_GotoWidget",             // 326
    "NPCScript_GotoWidgetDone",         // 327
    "NPCScript_AttackWidget",           // 328
    "NPCScript_AttackWidgetDone",       // 329
    "NPCScript_FollowWidget",           // 330
    "NPCScript_PlayAnim",               // 331
    "NPCScript_PlayAnimDone",           // 332
    "NPCScript_LeadPlayer",             // 333
    "Set Text",                         // 334
    "Start Conversation",               // 335
    "End Conversation",                 // 336
    "Switch",                           // 337
    "Add Text",                         // 338
    "Clear Text",                       // 339
    "Open Teleport Box",                // 340
    "Close Teleport Box",               // 341
    "On Signal 0",                      // 342
    "On Signal 1",                      // 343
    "On Signal 2",                      // 344
    "On Signal 3",                      // 345
    "On Signal 4",                      // 346
    "On Signal 5",                      // 347
    "On Signal 6",                      // 348
    "On Signal 7",                      // 349
    "On Signal 8",                      // 350
    "On Signal 9",                      // 351
    "Stop Wait",                        // 352
    "On Conversation Start",            // 353
    "On Conversation End",              // 354
    "Hit Melee",                        // 355
    "Hit Bubble Bounce",                // 356
    "Hit Bubble Bash",                  // 357
    "Hit Bubble Bowl",                  // 358
    "Hit Dorrel Slam",                  // 359
    "Hit By Throwable",                 // 360
    "Paddle Hit Left",                  // 361
    "Paddle Hit Right",                 // 362
    "Initiate Task",                    // 363
    "Set Success",                      // 364
    "Set Failure",                      // 365
    "On Accept",                        // 366
    "On Decline",                       // 367
    "On Complete",                      // 368
    "Generate Boulder",                 // 369
    "Launch Boulder At Widget",         // 370
    "Launch Boulder At Point",          // 371
    "Launch Boulder At Player",         // 372
    "Vudadezad_SuperDuperDone",         // 373
    "Vudadezad_DuperIsDoner",           // 374
    "Bus Switch Character",             // 375
    "Group Update Together",            // 376
    "Set Update Distance",              // 377
    "Translate, Local X",               // 378
    "Translate, Local Y",               // 379
    "Translate, Local Z",               // 380
    "Translate, World X",               // 381
    "Translate, World Y",               // 382
    "Translate, World Z",               // 383
    "Rotate, Local X",                  // 384
    "Rotate, Local Y",                  // 385
    "Rotate, Local Z",                  // 386
    "Rotate, World X",                  // 387
    "Rotate, World Y",                  // 388
    "Rotate, World Z",                  // 389
    "Translate, Local X Done",          // 390
    "Translate, Local Y Done",          // 391
    "Translate, Local Z Done",          // 392
    "Translate, World X Done",          // 393
    "Translate, World Y Done",          // 394
    "Translate, World Z Done",          // 395
    "Rotate, Local X Done",             // 396
    "Rotate, Local Y Done",             // 397
    "Rotate, Local Z Done",             // 398
    "Rotate, World X Done",             // 399
    "Rotate, World Y Done",             // 400
    "Rotate, World Z Done",             // 401
    "Count1",                           // 402
    "Count2",                           // 403
    "Count3",                           // 404
    "Count4",                           // 405
    "Count5",                           // 406
    "Count6",                           // 407
    "Count7",                           // 408
    "Count8",                           // 409
    "Count9",                           // 410
    "Count10",                          // 411
    "Count11",                          // 412
    "Count12",                          // 413
    "Count13",                          // 414
    "Count14",                          // 415
    "Count15",                          // 416
    "Count16",                          // 417
    "Count17",                          // 418
    "Count18",                          // 419
    "Count19",                          // 420
    "Count20",                          // 421
    "Set State",                        // 422
    "Enter Tamblor",                    // 423
    "Enter Dorrel",                     // 424
    "Enter Brisel",                     // 425
    "Exit Tamblor",                     // 426
    "Exit Dorrel",                      // 427
    "Exit Brisel",                      // 428
    "NPCSpecial_PlatformSnap",          // 429
    "NPCSpecial_PlatformFall",          // 430
    "Goo set warb coeffs",              // 431
    "Goo set freeze duration",          // 432
    "Goo melt",                         // 433
    "Set State Range",                  // 434
    "Set State Delay",                  // 435
    "Set Transition Delay",             // 436
    "NPC Fight On",                     // 437
    "NPC Fight Off",                    // 438
    "NPC Patrol Spline On",             // 439
    "NPC Patrol Spline Off",            // 440
    "NPC Kill Quietly",                 // 441
    "Hit (General)",                    // 442
    "Hit (Head)",                       // 443
    "Hit (Left Arm)",                   // 444
    "Hit (Right Arm)",                  // 445
    "Hit (Left Leg)",                   // 446
    "Hit (Right Leg)",                  // 447
    "Hit (Lower Body)",                 // 448
    "GiveSocks (current level)",        // 449
    "GiveCollectables (current level)", // 450
    "SetSocks (current level)",         // 451
    "SetCollectables (current level)",  // 452
    "On Answer Yes",                    // 453
    "On Answer No",                     // 454
    "Hit Cruise Bubble",                // 455
    "Vudadezad_KillKids",               // 456
    "On Signal10",                      // 457
    "On Signal11",                      // 458
    "On Signal12",                      // 459
    "On Signal13",                      // 460
    "On Signal14",                      // 461
    "On Signal15",                      // 462
    "On Signal16",                      // 463
    "On Signal17",                      // 464
    "On Signal18",                      // 465
    "On Signal19",                      // 466
    "Tambball On",                      // 467
    "Tambball Off",                     // 468
    "Launch Shrapnel",                  // 469
    "NPC HP Incremented",               // 470
    "NPC HP Decremented",               // 471
    "NPC Set Active On",                // 472
    "NPC Set Active Off",               // 473
    "Switch Player Character",          // 474
    "Level Begin",                      // 475
    "Scene Reset (death)",              // 476
    "Scene Enter",                      // 477
    "Destroyed Tiki",                   // 478
    "Destroyed Robot",                  // 479
    "See Wood Tiki",                    // 480
    "See Lovey Tiki",                   // 481
    "See Shhh Tiki",                    // 482
    "See Thunder Tiki",                 // 483
    "See Stone Tiki",                   // 484
    "See Fodder",                       // 485
    "See Hammer",                       // 486
    "See Skarrow",                      // 487
    "See Z-Wick",                       // 488
    "See Monsoon",                      // 489
    "See Sleepy Time",                  // 490
    "See Arf",                          // 491
    "See Coilings",                     // 492
    "See Slick",                        // 493
    "See Gloomcap",                     // 494
    "See Prawn",                        // 495
    "See Greyhull",                     // 496
    "See Brisel Boss",                  // 497
    "See Dorrel Boss",                  // 498
    "See Tamblor Boss",                 // 499
    "See Robot Vexmor",                 // 500
    "Change Texture of UI",             // 501
    "NPC Cheer For Me",                 // 502
    "Fast Visible",                     // 503
    "Fast Invisible",                   // 504
    "ZipLine Mount",                    // 505
    "ZipLine Dismount",                 // 506
    "Target",                           // 507
    "Fire",                             // 508
    "Camera FX Shake",                  // 509
    "Bullet Time",                      // 510
    "Thrown",                           // 511
    "NPC Patrol",                       // 512
    "EnterCruise",                      // 513
    "ExitCruise",                       // 514
    "CruiseFired",                      // 515
    "CruiseDied",                       // 516
    "CruiseAddLife",                    // 517
    "CruiseSetLife",                    // 518
    "CruiseResetLife",                  // 519
    "Camera Collide Off",               // 520
    "Camera Collide On",                // 521
    "Slide On",                         // 522
    "Slide Off",                        // 523
    "Timer Set",                        // 524
    "Timer Add",                        // 525
    "NPC Force Conversation",           // 526
    "Make A Splash",                    // 527
    "Credits start",                    // 528
    "Credits stop",                     // 529
    "Credits ended",                    // 530
    "Bubble Wipe",                      // 531
    "Set Lightkit",                     // 532
    "Set Opacity",                      // 533
    "Set Sound Effect",                 // 534
    "Scale",                            // 535
    "Set Reference",                    // 536
    "Warp Set World",                   // 537
    "Warp Set Task",                    // 538
    "Warp Go",                          // 539
    "Set Count",                        // 540
    "Get Dash Speed",                   // 541
    "Dash Trip",                        // 542
    "Dash Burst",                       // 543
    "Dash Fast",                        // 544
    "Dash Normal",                      // 545
    "Dash Slow",                        // 546
    "Take Socks",                       // 547
    "Debug BREAK",                      // 548
    "Born",                             // 549
    "Platform Pause",                   // 550
    "Platform Unpause",                 // 551
    "Store Options",                    // 552
    "Restore Options",                  // 553
    "UI Set Motion",                    // 554
    "UI Motion Finished",               // 555
    "UI Motion Loop",                   // 556
    "Destructible launch",              // 557
    "Destructible respawn",             // 558
    "Kaboom Start",                     // 559
    "Kaboom Stop",                      // 560
    "NPC Attack",                       // 561
    "NPC Defend",                       // 562
    "Train Set Speed",                  // 563
    "Train Junct Out 1",                // 564
    "Train Junct Out 2",                // 565
    "Train Junct Toggle",               // 566
    "Train Junct Passed",               // 567
    "Train Car Detach",                 // 568
    "Train Car Explode",                // 569
    "Xbox Initialize NET API  ",        // 570
    "Xbox Update Connection ",          // 571
    "Xbox Update Online Task ",         // 572
    "Xbox Update Account List ",        // 573
    "Xbox Check for new content ",      // 574
    "Xbox Select Device ",              // 575
    "Xbox Select Content ",             // 576
    "Xbox Verify Content ",             // 577
    "Xbox Remove Content ",             // 578
    "Xbox Select Device after remove ", // 579
    "Xbox Confirm use content idx ",    // 580
    "Xbox Confirm no use content idx ", // 581
    "Xbox No content is installed",     // 582
    "Xbox No new content is available", // 583
    "Xbox New content is available",    // 584
    "Enable Scene Drawing",             // 585
    "Disable Scene Drawing",            // 586
    "Lightning Start",                  // 587
    "Lightning Stop",                   // 588
    "Change Boss UI Stage",             // 589
    "Start static camera",              // 590
    "End static camera",                // 591
    "Set Camera Start Orientation",     // 592
    "NPC Set Movepoint Path",           // 593
    "NPC Scare Begin",                  // 594
    "NPC Scare Skip",                   // 595
    "NPC Set Movepoint Group",          // 596
    "VentSetStateIdle",                 // 597
    "VentSetStateWarn",                 // 598
    "VentSetStateDamage",               // 599
    "VentSetStateOff",                  // 600
    "Waterhose Start",                  // 601
    "Waterhose Stop",                   // 602
    "Waterhose Set Length",             // 603
    "Carried",                          // 604
    "Explode",                          // 605
    "Jump To",                          // 606
    "Jump on Spawn",                    // 607
    "Player Hit",                       // 608
    "Start Fade",                       // 609
    "Fade Down Done",                   // 610
    "Fade Up Done",                     // 611
    "Bounce",                           // 612
    "Launch NPC",                       // 613
    "Upgrade Power Up",                 // 614
    "Bullet Streak",                    // 615
    "Set Follow Camera Orientation",    // 616
    "High Dynamic Range Fade",          // 617
    "Start",                            // 618
    "Success",                          // 619
    "Failure",                          // 620
    "Enable Restore",                   // 621
    "Disable Restore",                  // 622
    "NPC Spawn",                        // 623
    "NPC Spawn Done",                   // 624
    "Spawned NPC Killed",               // 625
    "Spawned NPC No Health",            // 626
    "Spawned NPCs All Killed",          // 627
    "Spawned NPCs All No Health",       // 628
    "Set Dash Timer",                   // 629
    "Dash Not Out of Time",             // 630
    "Dash Out of Time",                 // 631
    "Force Scene Reset",                // 632
    "NPC Active",                       // 633
    "NPC Inactive",                     // 634
    "Duplicator Activate",              // 635
    "Duplicator Deactivate",            // 636
    "Dash Enter Tunnel",                // 637
    "Dash Exit Tunnel",                 // 638
    "StopRumbleEffect",                 // 639
    "Dash Chase Lasers On",             // 640
    "Dash Chase Lasers Off",            // 641
    "Random Jump on Spawn",             // 642
    "Hit Dorrel Cartwheel",             // 643
    "UI Visible+Focus On+Select",       // 644
    "UI Focus Off+Unselect+Invisible",  // 645
    "Copy Reference",                   // 646
    "UI Motion In Finished",            // 647
    "UI Motion Out Finished",           // 648
    "UI Signal Activate Screen",        // 649
    "UI Signal Deactivate Screen",      // 650
    "UI Signal Activated Screen",       // 651
    "UI Signal Switch Screens",         // 652
    "UI Signal Start Fade Out",         // 653
    "UI Signal Start Fade In",          // 654
    "UI Signal Screen Motion In Done",  // 655
    "UI Signal Screen Motion Out Done", // 656
    "UI Signal Main Box In Done",       // 657
    "UI Signal Main Box Out Done",      // 658
    "UI Reset Motion",                  // 659
    "UI Enable HDR",                    // 660
    "UI Disable HDR",                   // 661
    "UI Brighten",                      // 662
    "UI Unbrighten",                    // 663
    "UI Signal Deactivated Screen",     // 664
    "NPC Detect Always",                // 665
    "NPC Detect Never",                 // 666
    "NPC Detect Normal",                // 667
    "NPC Fight Default",                // 668
    "Camera Collide Partial",           // 669
    "MusicTrack Play Temporary",        // 670
    "Evaluate Counter Value",           // 671
    "Count0",                           // 672
    "Rotate to Absolute X",             // 673
    "Rotate to Absolute Y",             // 674
    "Rotate to Absolute Z",             // 675
    "Play Trigger Animation",           // 676
    "Triggered Animation Done",         // 677
    "UI Signal More",                   // 678
    "UI Signal No More",                // 679
    "UI Signal Less",                   // 680
    "UI Signal No Less",                // 681
    "UI Signal Up",                     // 682
    "UI Signal Down",                   // 683
    "UI Signal Sync To Current",        // 684
    "UI Signal Effect",                 // 685
    "Freeze Player",                    // 686
    "Unfreeze Player",                  // 687
    "UI Signal Map Start",              // 688
    "UI Signal Map End",                // 689
    "Translate to Absolute X",          // 690
    "Translate to Absolute Y",          // 691
    "Translate to Absolute Z",          // 692
    "JSP Visibility Increment",         // 693
    "JSP Visibility Decrement",         // 694
    "Enter Camera",                     // 695
    "Exit Camera",                      // 696
    "PadPressE (GC Z or XBOX Black)",   // 697
    "Dash Set Jump Paramters",          // 698
    "Viper Face Player",                // 699
    "Viper Face Movement",              // 700
    "RequestStart",                     // 701
    "UI Auto Menu Run",                 // 702
    "UI Auto Menu Run Up",              // 703
    "UI Auto Menu Run Down",            // 704
    "UI Auto Menu Run Left",            // 705
    "UI Auto Menu Run Right",           // 706
    "Increment Success",                // 707
    "Decrement Success",                // 708
    "Increment Failed",                 // 709
    "Decrement Failed",                 // 710
    "MusicTrack Stop Temporary Music",  // 711
    "NPC Scramble Action Begin",        // 712
    "NPC Scramble Alert",               // 713
    "NPC Turret Set Attack Radius",     // 714
    "Goo Freeze Start",                 // 715
    "Goo Melt Start",                   // 716
    "NPC Notice",                       // 717
    "Boss Stage Set",                   // 718
    "Boss Stage Began",                 // 719
    "Boss Stage Ended",                 // 720
    "Boss Stage A Began",               // 721
    "Boss Stage A Ended",               // 722
    "Boss Stage B Began",               // 723
    "Boss Stage B Ended",               // 724
    "Boss Stage C Began",               // 725
    "Boss Stage C Ended",               // 726
    "Visibility Cull On",               // 727
    "Visibility Cull Off",              // 728
    "Start rband camera",               // 729
    "End rband camera",                 // 730
    "Essaly Start",                     // 731
    "Essaly End",                       // 732
    "Flamethrower Start",               // 733
    "Flamethrower Stop",                // 734
    "Flamethrower Set Length",          // 735
    "NPC Take No Damage On",            // 736
    "NPC Take No Damage Off",           // 737
    "Start StaticCAM FOV filter",       // 738
    "Restore StaticCAM FOV",            // 739
    "XBOX DEMO exit to launcher",       // 740
    "Spawn",                            // 741
    "Spawned",                          // 742
    "Credits set dest",                 // 743
    "Allow Attract Mode",               // 744
    "Disallow Attract Mode",            // 745
    "Rocket Attack",                    // 746
    "Collision Reset",                  // 747
    "AutoSave",                         // 748
    "Open Bonus",                       // 749
    "Flag Level",                       // 750
    "Level End",                        // 751
    "Get Local Content",                // 752
    "Pause Game Safe",                  // 753
    "Override Frequency",               // 754
    "Reset Frequency",                  // 755
    "Set Shot Delay",                   // 756
    "Set Shots In Group",               // 757
    "User Select Yes",                  // 758
    "User Select No",                   // 759
    "User Select Back",                 // 760
    "Launch Fire Works",                // 761
    "Resets user selection",            // 762
    "Set as Bounce Back",               // 763
    "Reset Unlockables",                // 764
    "UI Sys Msg Wait Response",         // 765
    "UI Sys Msg Wait Confirm",          // 766
    "UI Sys Msg Confirm",               // 767
    "UI Sys Msg Accept",                // 768
    "UI Sys Msg Decline",               // 769
    "Set as NOT Bounce Back",           // 770
    "Pause Game Now",                   // 771
    "Verev Urizi Start Engine",         // 772
    "Verev Urizi Stop Engine",          // 773
    "Bubble Spawn On",                  // 774
    "Bubble Spawn Off",                 // 775
    "XBLive Toggle Sign In",            // 776
    "XBLive Manage Friends",            // 777
    "Apply On Reset - On",              // 778
    "Apply On Reset - Off",             // 779
    "Snap To",                          // 780
    "Throw",                            // 781
    "First Zip Line",                   // 782
    "First Ledge Grab",                 // 783
    "First Farrowmeter Pickup",         // 784
    "UI Spark Trail",                   // 785
    "UI Get Battle Scenes",             // 786
    "UI Battle Scenes Available",       // 787
    "UI Battle Scenes Not Available",   // 788
    "XBLive Toggle Appear Online",      // 789
    "UI Return to previous screen",     // 790
    "UI Empty Event ",                  // 791
    "Subtitles Enabled",                // 792
    "Subtitles Disabled",               // 793
    "UI Set Box Mapping for UVs",       // 794
    "Player Ejected",                   // 795
    "Damage Player",                    // 796
    "First Health Pickup",              // 797
    "Token Pickup Complete",            // 798
    "Prompt is dead",                   // 799
    "UI Flip Visibility",               // 800
    "XBLive Reboot To Dashboard",       // 801
    "First Powerup Point",              // 802
};

} // namespace

// Returns the name for an event id, or null when the id has no name. Callers must check for null
// before printing or comparing the result. Because id is unsigned, a negative value passed in
// wraps to a large id and takes the null branch.
const char* xEventName(uint32_t id) {
    // Below the gap, table position and id are the same. For example, id 16 reads entry 16,
    // "Teleport Player".
    if (id < XEVENT_UNNAMED)
        return kEventNames[id];
    // The gap has no table slot, so returning here keeps it from reading the name of the next id.
    // The upper bound stops larger ids from indexing past the named entries.
    if (id == XEVENT_UNNAMED || id > XEVENT_LAST)
        return nullptr;
    // Every id above the gap sits one slot lower because the gap has no entry. With the gap at 296
    // as the table's comment states, id 298 reads entry 297, which is "Forward", and id 297 reads
    // entry 296, which is "MusicTrack Replace".
    return kEventNames[id - 1];
}
