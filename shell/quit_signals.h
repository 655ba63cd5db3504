// SIGINT, SIGTERM and SIGHUP (the terminal closed) end the game as its close does,
// and within a second whatever the window system is doing: a server that stopped
// answering may hold a round trip, in the game's presenter or inside SDL, for good.
#pragma once

// After SDL has started (its own handlers turn SIGINT and SIGTERM into a quit at
// its next look): each of the three that is not ignored then also wakes the event
// loop, and ends the process with status 0 if it is still running a little under a
// second later.
void CatchQuitSignals();
// Readable once a quit signal has come, for the event loop's sleep; -1 without one.
int QuitSignalFd();
