// The platform interface: everything the game logic calls outside itself.
//
// The game draws on one raster surface, the play field Pict, which is at once the
// picture and the collision map; its only picture source is the sprite sheet Img.
// The drawing calls keep the platform's names. Everything else the game asks of the
// world — random values, the caption, music, effects, the joystick and closing the
// window — goes through a Platform, which the window implements with the real
// devices and the headless driver with null ones. Nothing in game/ includes SDL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "game/joystick.h"

// A colour is 0x00BBGGRR: red in the low byte, then green, then blue, top byte 0.
// Point gives -1 off the surface.
using Colour = int32_t;

enum RasterOp : int32_t {
  vbSrcCopy = 0xCC0020,   // D = S
  vbSrcPaint = 0xEE0086,  // D = D OR S
  vbSrcAnd = 0x8800C6,    // D = D AND S
};

// A picture in the surface's colour type, row by row; the sprite sheet is one.
struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // Width * Height values, 0x00BBGGRR
};

// The play field's font: a face with its glyphs cached per size. Opened by whoever
// owns the surface (shell/text.h); a surface without one prints nothing.
struct TextFace;

// The play field Pict: the interior of the 640 x 480 window.
inline constexpr int PictWidth = 630;
inline constexpr int PictHeight = 451;

// A box of pixels from (Left, Top) up to, not including, (Right, Bottom).
struct Box {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Where the drawing calls have written since the window last presented the surface:
// a few boxes, merged as they come, so that presenting a tick sends only what it drew.
struct TouchedBoxes {
  static constexpr int Capacity = 48;
  Box Boxes[Capacity];
  int Count = 0;
};

// The raster surface. Pixels are stored exactly; a new surface is all black.
struct Surface {
  int Width = 0;   // ScaleWidth
  int Height = 0;  // ScaleHeight
  std::vector<uint32_t> Pixels;
  // Text state for the next Print, TextWidth and TextHeight.
  int CurrentX = 0;
  int CurrentY = 0;
  Colour ForeColor = 0;
  int FontSize = 36;  // points; 96 dpi, so 36 pt is a 48-pixel em
  TextFace* Face = nullptr;
  TouchedBoxes Touched;  // kept by the drawing calls, emptied by whoever presents the surface
};

// Drawing, called by the game logic from inside its handlers. Arguments may lie
// anywhere in the 16-bit range; whatever falls off the surface is clipped.
void Cls(Surface& pict);
// Draws the source rectangle (x2, y2, width2, height2) of the picture onto the
// destination rectangle (x1, y1, width1, height1), combined by the raster operation.
void PaintPicture(Surface& pict, const Picture& picture, int x1, int y1, int width1, int height1,
                  int x2, int y2, int width2, int height2, RasterOp rop = vbSrcCopy);
// The stored colour at (x, y), or -1 off the surface.
Colour Point(const Surface& pict, int x, int y);
// Line (x1, y1)-(x2, y2), colour, BF: the closed box, both corners included.
void Line(Surface& pict, int x1, int y1, int x2, int y2, Colour colour);
// Prints UTF-8 text with its top-left corner at (CurrentX, CurrentY) in ForeColor;
// only glyph pixels change.
void Print(Surface& pict, std::string_view text);
// What Print would cover, in pixels, in the current FontSize (height: the full line).
double TextWidth(Surface& pict, std::string_view text);
double TextHeight(Surface& pict, std::string_view text);
int ScaleWidth(const Surface& pict);
int ScaleHeight(const Surface& pict);

// The rest of the world. The window implements it with SDL and the real devices,
// tests with a recording platform and a scripted random source.
struct Platform : JoystickCalls {
  Platform(Surface& pict, const Picture& img) : Pict(pict), Img(img) {}
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform() override = default;

  Surface& Pict;       // the play field
  const Picture& Img;  // the 496 x 32 sprite sheet

  // The next uniform value in [0, 1). Stage layout, target placement and the
  // attract animation draw them, each in a fixed number and order.
  virtual double Rnd() = 0;
  // Sets the window caption (UTF-8). PlaceTarget, after every target placed.
  virtual void Caption(std::string_view text) = 0;
  // Opens song 1, 2 or 3 (Nelup<n>.mid) to start with the next music watch.
  // StartStage and EnterMode, always just after StopMusic.
  virtual void PlayMusic(int16_t song) = 0;
  // Closes the open song, if any. EnterMode on every change, and the window's close.
  virtual void StopMusic() = 0;
  // Plays effect 1, 2 or 3 (Nelup<n>.wav) without waiting. The play tick and EnterMode.
  virtual void PlayEffect(int16_t effect) = 0;
  // Unloads the window: its Unload handling stops the music, and the program ends
  // once the running handler returns. Escape on the title screen.
  virtual void Unload() = 0;
};
