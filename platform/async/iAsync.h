// The loading thread: at most one background thread, which keeps the loading screen
// moving while the main thread loads a scene, and the bracket inside which it draws a
// whole frame without being interrupted.
#pragma once

// Clears the done flag, creates the thread on `body` (null argument, an 8 KB stack,
// priority 10 above the main thread's, detached) and resumes it.
void iAsyncStart(void* (*body)(void*));
// Sets the done flag; the thread leaves its loop at its next check.
void iAsyncTerminate();
// 1 when no loading thread runs; 1 at start-up.
int iAsyncIsDone();
// Suspend and resume the running thread; with no thread running they do nothing.
void iAsyncSuspend();
void iAsyncResume();
// Disables interrupts, returning whether they were enabled; the bracket does not nest.
int iAsyncBeginUpdate();
// Enables interrupts, always.
void iAsyncEndUpdate();
