// Creating the play field's raster surface; its drawing calls are in game/platform.h.
#pragma once

#include "game/platform.h"

// A width x height surface, all black, with the default text state and no font.
// Negative sizes give an empty surface; each side is capped at 32767 pixels.
Surface NewSurface(int width, int height);
