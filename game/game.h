// The game's procedures: plain procedures over the one GameState, each reaching
// the world only through the Platform. The window (or the headless driver) owns
// both and calls the handlers below, one event at a time.
#pragma once

#include <cstdint>
#include <string>

#include "game/platform.h"
#include "game/sheet.h"
#include "game/state.h"

// Key codes and mouse buttons as the handlers take them.
inline constexpr int16_t vbKeyEscape = 27;
inline constexpr int16_t vbKeyLeft = 37;
inline constexpr int16_t vbKeyUp = 38;
inline constexpr int16_t vbKeyRight = 39;
inline constexpr int16_t vbLeftButton = 1;
inline constexpr int16_t vbRightButton = 2;

// A random integer below n: the integer part of (Rnd() * n).
int16_t RandomBelow(Platform& p, int n);

// game/state.cpp: fills DirX and DirY, once, at start-up.
void FillDirectionTable(GameState& g);

// game/startup.cpp: the window's Load, the steps that belong to the game: the
// direction table, ProbeJoystick, the start values, then EnterMode Title.
void GameLoad(GameState& g, Platform& p);

// game/joystick_reader.cpp: an optional joystick steers with its X axis while a
// stage is played, and pushed up and released it goes on (Advance) from every other
// screen.
// Start-up, once: looks for joystick 0 and sets JoyPresent and JoyInfo.
void ProbeJoystick(GameState& g, Platform& p);
// The first step of every play tick: the stick's steering (-1, 0, +1) in Playing;
// elsewhere it may run Advance on the release of a push up.
int16_t PollJoystick(GameState& g, Platform& p);

// game/play_tick.cpp: the Timer event of Timer1, every 40 ms, in every mode.
void PlayTick(GameState& g, Platform& p);
// True when a play tick would change nothing and call nothing: no stick to read,
// on a screen that neither plays nor moves (GAME OVER, stage clear). Until an
// event changes that, the window may let its ticks pass without waking for them.
bool PlayTickIsIdle(const GameState& g);

// game/modes.cpp: the only writer of Mode.
void EnterMode(GameState& g, Platform& p, int16_t mode);

// game/input.cpp: the events of Pict, and the action to go on.
void KeyDown(GameState& g, Platform& p, int16_t keyCode);
void KeyUp(GameState& g, Platform& p, int16_t keyCode);
void MouseDown(GameState& g, Platform& p, int16_t button);
void MouseUp(GameState& g, Platform& p, int16_t button);
void DblClick(GameState& g, Platform& p);
// Goes on: leaves a screen that waits for the player, on the release of the Up
// arrow, a double click or the release of the stick's push up. Congratulation
// returns to the title, the stage clear after the last stage leads to
// Congratulation, every other waiting screen starts a stage (StartStage); while
// playing it does nothing.
void Advance(GameState& g, Platform& p);

// game/stage.cpp
void StartStage(GameState& g, Platform& p);
void PlaceTarget(GameState& g, Platform& p);
// The caption line, e.g. "The ネルプ - STAGE:03 SCORE:027 HI-SCORE:041".
std::string CaptionLine(int16_t stage, int16_t score, int16_t hiScore);

// game/banners.cpp; RepaintField is also the Paint event of Pict.
void DrawBanner(GameState& g, Platform& p, int16_t kind);
void RepaintField(GameState& g, Platform& p);
// A banner's left (or top) edge from the field's size minus the text's: rounded
// half to even, then halved toward zero.
int16_t CentredEdge(double difference);

// game/attract.cpp: the title and congratulation screens' animation.
void AttractTick(GameState& g, Platform& p);
