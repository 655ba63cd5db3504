// Earlier versions kept the songs rendered in the user's cache folder; this one
// writes nothing. What they left there is removed at start: files named as those
// versions named their renderings (nelup-<16 hex digits>.pcm, or <16 hex
// digits>.pcm for the first format, either perhaps with the six-letter suffix of an
// unfinished one) that begin with their header, then the folder if it is empty.
// Nothing else is touched, and nothing through a link.
#pragma once

#include <string>

// $XDG_CACHE_HOME/nelup, else $HOME/.cache/nelup; empty when neither is an
// absolute path.
std::string OldRenderingsFolder();

// Removes the old renderings from the folder, then the folder if that left it empty.
void RemoveOldRenderings(const std::string& folder);
