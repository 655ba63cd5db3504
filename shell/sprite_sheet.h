// The sprite sheet and the window icons, compiled into the program as PNG bytes
// and decoded at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "game/platform.h"
#include "game/sheet.h"

// The embedded PNG of the sheet, and of the icon at 16, 32, 48, 64, 128 or 256
// pixels (empty for any other size).
std::span<const uint8_t> EmbeddedSpriteSheetPng();
std::span<const uint8_t> EmbeddedIconPng(int size);

// Decodes a 496 x 32 sheet into the surface's colour type. On bad bytes or a wrong
// size it answers false and leaves sheet all black, 496 x 32.
bool DecodeSpriteSheet(std::span<const uint8_t> png, Picture& sheet);
// The embedded sheet; all black if it cannot be decoded.
Picture LoadSpriteSheet();
// Decodes an icon into RGBA bytes (R, G, B, A per pixel, row by row).
bool DecodeIcon(std::span<const uint8_t> png, int& width, int& height, std::vector<uint8_t>& rgba);
