// Disc errors and the reset button: what the console requires of a game when its disc drive
// reports a problem or its reset button is pressed, and the ROM-font text box the disc
// messages are shown in, drawn without the game's own rendering.
#pragma once

#include <cstdint>

// Set to 1 after a disc-error screen; the game loop then runs one frame of 1/30 s and
// clears it.
extern int gWasDiskError;

namespace iTRCDisk {
// Loads the ROM font, clears the flags and gWasDiskError, and registers the sound kit's two
// drive callbacks.
void Init();
// The disc check, on the main thread wherever the game waits or reads from the disc. With the
// drive idle or busy and no error reported it returns 0 and changes nothing. Otherwise it
// suspends sound, rumble, movies and background loading, shows the drive's message until the
// drive is well again, resumes them, presents two black frames and returns 1. It looks at
// the reset button (unless the drive reports a fatal error). One check runs at a time: a
// check from another thread waits until the running one is done; one entered again on the
// thread that runs it (from a hook or the sound kit's update) returns 0 at once.
int TRCCheck();
// Reads the drive state, sets the message and the disc-recognised flag, and returns the
// state (5 for an unrecognised disc in a drive that reports no error).
int SetDVDState();
// Shows the message (nothing when it is empty) until the drive is idle or busy again, then
// clears it and sets gWasDiskError. A fatal error keeps it on screen for good.
void DisplayErrorMessage();
// The message the last SetDVDState set ("" once an error screen has ended).
const char* GetMessage();
// The sound kit's drive-status callback (on the kit's own thread): notes the error and lowers
// the calling thread to the lowest priority until the next check. Returns `status`.
int FMODCallBack(int status);
// The sound kit's update-time callback: notes the error, and runs the check at once while the
// main thread is inside the kit's disc-locked code.
void FMODUpdateDiskError(int status);
// For the loading thread: latches a pending drive error (kept until the next check).
bool CheckDiskErrorInHigherPriorityThread();

// What the disc-error handling stops and restarts around its message.
void SetPadStopRumblingFunction(void (*fn)());
void SetSndSuspendFunction(void (*fn)());
void SetSndResumeFunction(void (*fn)());
void SetMovieSuspendFunction(void (*fn)());
void SetMovieResumeFunction(void (*fn)());
void SetAsyncLoadSuspendFunction(void (*fn)());
void SetAsyncLoadResumeFunction(void (*fn)());
// The pad update the error screen runs each frame (the first pad's, so the controller's reset
// combination still works there).
void SetPadUpdateFunction(void (*fn)());
// The sound layer brackets its disc-locked calls (closing a stream) with true and false.
void SetInFModLockingCode(bool inLockingCode);
// The drive recognises the disc now.
bool IsDiskIDed();
// The movie player's reset callback, installed as the console's reset callback while
// `EnableMovieResetCallBack(true)` and after every check; false removes it.
void SetMovieResetCallBack(void (*cb)());
void EnableMovieResetCallBack(bool enable);
} // namespace iTRCDisk

namespace ResetButton {
// Resets when resetting is enabled: stops movies, blanks the picture, and restarts the game
// when the disc is recognised and the cover is closed (OSResetSystem(0, 0, 0)), else resets
// the console (OSResetSystem(1, 0, 0)). Also run by the disc check when the reset button is
// released after a press.
void ResetSystem();
// Resetting is switched off while a card file is written and while an autosave is armed.
void DisableReset();
void EnableReset();
bool IsResetEnabled();
// The reset button has been seen pressed by a disc check (never forgotten until power-on).
bool WasResetButtonPressed();
// The disc-recognised flag the disc check keeps (true after power-on: the game was booted
// from the disc).
bool IsDiscIded();
void SetSndKillFunction(void (*fn)());
void SetMovieKillFunction(void (*fn)());
} // namespace ResetButton

namespace ROMFont {
// Loads the console's ROM font into a buffer from the OS heap; false when it cannot.
bool Init();
// Draws `text` word-wrapped into the box (breaking only at spaces) in the ROM font and
// presents the frame in the rendering kit's external frame buffers; nothing for a null text.
// The first frame it presents after power-on is shown blanked.
void DrawTextBox(int x, int y, int width, int height, const char* text);
// The font's cell size (0 before Init).
int CellWidth();
int CellHeight();
} // namespace ROMFont
