// Creating the play field's raster surface; its drawing calls are in game/platform.h.
#pragma once

#include <cstdint>

#include "game/platform.h"

// A width x height surface, all black, with the default text state and no font.
// Negative sizes give an empty surface; each side is capped at 32767 pixels.
Surface NewSurface(int width, int height);

// Adds the box [left, right) x [top, bottom), clipped to the surface, to the ones
// the drawing calls have touched. A box that overlaps or nearly adjoins one
// already kept joins it; when all are taken the new box joins the one it grows
// least, so a tick's boxes stay few and cover everything drawn.
void Touch(Surface& pict, int64_t left, int64_t top, int64_t right, int64_t bottom);
// Marks the whole surface touched: the next update sends all of it.
void TouchAll(Surface& pict);
