// The headless window: builds the field, the font and the sheet, and hands each
// event to the game's handler for it.
#include "shell/headless.h"

#include <sstream>

#include "devices/fnv1a.h"
#include "shell/sprite_sheet.h"
#include "shell/surface.h"
#include "shell/text.h"

// Runs the game from plain calls in place of window events. Each event method passes the one Game
// state and the one Platform to the game's handler, after checking that Platform has not been
// closed. Pict and Img are built before Platform, whose constructor takes both. PixelHash,
// DescribeState and DescribeTables turn what a run left behind into a number or text, so two runs
// can be compared.
Headless::Headless(JoystickCalls* joystick)
    : Pict(NewSurface(PictWidth, PictHeight)),
      Img(LoadSpriteSheet()),
      Platform(Pict, Img, joystick) {
  // This object owns the face: the destructor closes it, and since copying is deleted no second
  // object can close it again.
  Pict.Face = OpenFieldFont();
}

Headless::~Headless() {
  if (Pict.Face != nullptr) CloseFieldFont(Pict.Face);
}

void Headless::Load() {
  if (!Closed()) GameLoad(Game, Platform);
}
void Headless::Tick() {
  if (!Closed()) PlayTick(Game, Platform);
}
void Headless::KeyDown(int16_t keyCode) {
  // The leading :: picks the game's free function; the bare name would find this member, which
  // does not take these arguments.
  if (!Closed()) ::KeyDown(Game, Platform, keyCode);
}
void Headless::KeyUp(int16_t keyCode) {
  if (!Closed()) ::KeyUp(Game, Platform, keyCode);
}
void Headless::MouseDown(int16_t button) {
  if (!Closed()) ::MouseDown(Game, Platform, button);
}
void Headless::MouseUp(int16_t button) {
  if (!Closed()) ::MouseUp(Game, Platform, button);
}
void Headless::DblClick() {
  if (!Closed()) ::DblClick(Game, Platform);
}
void Headless::Paint() {
  if (!Closed()) RepaintField(Game, Platform);
}

uint64_t Headless::PixelHash() const {
  Fnv1a hash;
  for (const uint32_t px : Pict.Pixels) {
    // Bytes go in lowest first by shifting, so the hash does not depend on the machine's byte
    // order: 0x00BBGGRR is added as RR, GG, BB, 00.
    for (int b = 0; b < 4; ++b) hash.Add(static_cast<uint8_t>(px >> (8 * b)));
  }
  return hash.Value();
}

std::string DescribeState(const GameState& g) {
  std::ostringstream s;
  s << "Mode=" << g.Mode << " Stage=" << g.Stage << " Score=" << g.Score << " HiScore=" << g.HiScore
    << " HeadX=" << g.HeadX << " HeadY=" << g.HeadY << " HeadDir=" << g.HeadDir
    << " Steer=" << g.Steer << " Grace=" << g.Grace << " Eaten=" << g.Eaten
    << " ObsCount=" << g.ObsCount << " TargetX=" << g.TargetX << " TargetY=" << g.TargetY
    << " TailSlot=" << g.TailSlot << " ObsCursor=" << g.ObsCursor
    << " TargetFrame=" << g.TargetFrame << " SpawnX=" << g.SpawnX << " SpawnY=" << g.SpawnY
    << " JoyUpLatch=" << (g.JoyUpLatch ? 1 : 0);
  return s.str();
}

namespace {

template <size_t N>
void Table(std::ostringstream& s, const char* name, const std::array<int16_t, N>& t) {
  s << name << '=';
  // The blank goes before each value but the first, so no line ends in one: 3, 0, 7 gives "SegX=3
  // 0 7".
  for (size_t i = 0; i < N; ++i) s << (i == 0 ? "" : " ") << t[i];
  s << '\n';
}

}  // namespace

std::string DescribeTables(const GameState& g) {
  std::ostringstream s;
  Table(s, "SegX", g.SegX);
  Table(s, "SegY", g.SegY);
  Table(s, "ObsX", g.ObsX);
  Table(s, "ObsY", g.ObsY);
  Table(s, "ObsSprite", g.ObsSprite);
  return s.str();
}
