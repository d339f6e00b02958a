// Which console thread runs: the one the console started on, or another (the loading thread).
#pragma once

// True on the console's main thread, and outside the console's threads.
bool hostOnMainThread();
