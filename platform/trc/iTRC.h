// Disc errors and the reset button.
#pragma once

// Set by the disc handling after a disc error; the game loop clears it.
extern bool gWasDiskError;

namespace iTRCDisk {
void Init();
// Checks the disc once; on an error shows the message and waits until it is resolved.
// True when it found a problem.
bool TRCCheck();
// True when the drive reports an error state or the sound kit reported a disc error: the
// loading thread then suspends itself.
bool CheckDiskErrorInHigherPriorityThread();

// What the disc-error handling stops and restarts around its message.
void SetPadStopRumblingFunction(void (*fn)());
void SetSndSuspendFunction(void (*fn)());
void SetSndResumeFunction(void (*fn)());
void SetMovieSuspendFunction(void (*fn)());
void SetMovieResumeFunction(void (*fn)());
void SetAsyncLoadSuspendFunction(void (*fn)());
void SetAsyncLoadResumeFunction(void (*fn)());
// The sound layer brackets every close of a stream with true and false. Does nothing yet;
// once built, a disc error met meanwhile waits until the close is done.
void SetInFModLockingCode(bool inLockingCode);
// The disc has been recognised. Until the disc handling is in place: always.
bool IsDiskIDed();
// The reset-button callback while a movie plays, and whether it is armed. Until the reset
// handling is in place they only keep what they are given.
void SetMovieResetCallBack(void (*cb)());
void EnableMovieResetCallBack(bool enable);
} // namespace iTRCDisk

namespace ResetButton {
// Resets the console. Until the reset handling is in place it only reports the request.
void ResetSystem();
// What the reset button stops.
void SetSndKillFunction(void (*fn)());
void SetMovieKillFunction(void (*fn)());
} // namespace ResetButton
