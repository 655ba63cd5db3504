// The sound's background threads (the device opener, the read-ahead, the renderer)
// may be left to end by themselves: one stuck in a slow file is not waited for. While
// one still runs, the process must not end through exit's destructors, which free
// what such a thread may still be using; it then ends at once instead.
#pragma once

#include <functional>
#include <thread>

// Runs work on a new thread, counted as running until work and all it holds are gone.
std::thread StartBackgroundThread(std::function<void()> work);

// For a thread made some other way (SDL's): counted from before it is made, and
// uncounted by itself as the last thing it does (or by its maker if none was made).
void BackgroundThreadStarting();
void BackgroundThreadEnded();

// How many background threads are running now.
int BackgroundThreadsRunning();

// Ends the process with status: through exit when no background thread runs, else
// at once, with the standard streams flushed.
[[noreturn]] void EndProcess(int status);
