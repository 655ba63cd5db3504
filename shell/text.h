// The play field's font, for the surface's Print, TextWidth and TextHeight.
#pragma once

#include "game/platform.h"

// Finds the field's bold Japanese serif face through fontconfig and opens it with
// FreeType. Null when no usable font exists: the surface then prints nothing.
TextFace* OpenFieldFont();
void CloseFieldFont(TextFace* face);
