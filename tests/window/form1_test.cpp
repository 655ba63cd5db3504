// The window with SDL's dummy video and audio drivers: the timers' deadlines and
// the events as the game's handlers receive them (what the window shows is
// presenter_test's).
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/game.h"
#include "shell/window.h"

namespace {

constexpr int64_t P = Timer1Period;

TEST(PeriodicTimer, KeepsItsGridAndMergesTheTicksOfAStall) {
  struct Case {
    const char* What;
    int64_t Lateness;      // how long after its deadline the timer is asked
    bool Fires;            // whether a tick is delivered
    int64_t NextDeadline;  // relative to the first deadline
  };
  const Case cases[] = {
      {"early", -1, false, 0},
      {"on time", 0, true, P},
      {"a little late: the next tick keeps its place", P / 4, true, P},
      {"late by just under a period", P - 1, true, P},
      {"late by a whole period: the two ticks become one", P, true, 2 * P},
      {"a stall of 3.5 periods: one tick, then on the grid past now", 7 * P / 2, true, 4 * P},
  };
  for (const Case& c : cases) {
    PeriodicTimer timer{P};
    timer.Start(1000);
    const int64_t first = timer.Deadline;
    EXPECT_EQ(first, 1000 + P) << c.What;
    EXPECT_EQ(timer.Fire(first + c.Lateness), c.Fires) << c.What;
    EXPECT_EQ(timer.Deadline - first, c.NextDeadline) << c.What;
    // However late it was, nothing more is due at that moment.
    EXPECT_FALSE(timer.Fire(first + c.Lateness)) << c.What;
  }
}

TEST(PeriodicTimer, SwitchedOffDeliversNothingAndSwitchedOnCountsAfresh) {
  PeriodicTimer timer{Timer2Period};
  timer.Start(0);
  timer.Stop();
  EXPECT_FALSE(timer.Fire(10 * Timer2Period));
  timer.Start(10 * Timer2Period + 7);
  EXPECT_FALSE(timer.Fire(11 * Timer2Period));
  EXPECT_TRUE(timer.Fire(11 * Timer2Period + 7));
}

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.reset();  // one window, and one SDL, at a time
    // No SDL runs now, so none of its threads reads the environment.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // NOLINTEND(concurrency-mt-unsafe)
    std::string error;
    Form = CreateForm1(error);
    ASSERT_TRUE(Form) << error;
    // No check here rests on where the targets fall; a fixed seed keeps every run alike.
    LoadForm1(*Form, 1);
    ShowForm1(*Form);
  }

  GameState& G() { return Form->Game; }

  bool Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat;
    return DeliverEvent(*Form, e);
  }
  bool Button(Uint32 type, Uint8 button, Uint8 clicks, int x = 300, int y = 200) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return DeliverEvent(*Form, e);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) DeliverTimers(*Form, Form->Timer1.Deadline);
  }
  std::unique_ptr<Form1> Form;
};

TEST_F(Form1Test, OpensFixedWithItsCaptionAndTheTitleScreenDrawn) {
  EXPECT_STREQ(SDL_GetWindowTitle(Form->Window), "The ネルプ");
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(Form->Window, &w, &h);
  EXPECT_EQ(w, 634);
  EXPECT_EQ(h, 455);
  EXPECT_FALSE(SDL_GetWindowFlags(Form->Window) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(ScaleWidth(Form->Pict), 630);
  EXPECT_EQ(ScaleHeight(Form->Pict), 451);
  EXPECT_EQ(G().Mode, Title);
  // The first Paint event has drawn the title banners before any tick.
  long lit = 0;
  for (uint32_t c : Form->Pict.Pixels) lit += c != 0 ? 1 : 0;
  EXPECT_GT(lit, 1000);
}

TEST_F(Form1Test, ArrowKeysSteerAndRepeatedKeyDownsWriteTheSameValue) {
  Key(SDL_KEYDOWN, SDLK_LEFT);
  EXPECT_EQ(G().Steer, -1);
  Key(SDL_KEYDOWN, SDLK_RIGHT);
  Key(SDL_KEYDOWN, SDLK_RIGHT, 1);
  EXPECT_EQ(G().Steer, 1);
  Key(SDL_KEYUP, SDLK_LEFT);
  EXPECT_EQ(G().Steer, 1);
  Key(SDL_KEYUP, SDLK_RIGHT);
  EXPECT_EQ(G().Steer, 0);
  // Holding Up does nothing; its release starts the stage.
  Key(SDL_KEYDOWN, SDLK_UP);
  Key(SDL_KEYDOWN, SDLK_UP, 1);
  EXPECT_EQ(G().Mode, Title);
  Key(SDL_KEYUP, SDLK_UP);
  EXPECT_EQ(G().Mode, Playing);
  EXPECT_STREQ(SDL_GetWindowTitle(Form->Window), "The ネルプ - STAGE:01 SCORE:000 HI-SCORE:000");
  // Other keys reach no handler.
  Key(SDL_KEYDOWN, SDLK_SPACE);
  Key(SDL_KEYUP, SDLK_DOWN);
  EXPECT_EQ(G().Mode, Playing);
  EXPECT_EQ(G().Steer, 0);
}

TEST_F(Form1Test, AHeldEscapeActsOnceOnlyOnItsFirstKeyDown) {
  Key(SDL_KEYUP, SDLK_UP);
  ASSERT_EQ(G().Mode, Playing);
  // The first key-down leaves the stage; the auto-repeats that follow while the
  // key is held neither close the window nor act again once it is released.
  EXPECT_TRUE(Key(SDL_KEYDOWN, SDLK_ESCAPE));
  EXPECT_EQ(G().Mode, Title);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Key(SDL_KEYDOWN, SDLK_ESCAPE, 1));
  EXPECT_TRUE(Key(SDL_KEYUP, SDLK_ESCAPE));
  EXPECT_EQ(G().Mode, Title);
  EXPECT_FALSE(Form->Platform.Unloaded);
  // A new press on the title screen closes it.
  EXPECT_FALSE(Key(SDL_KEYDOWN, SDLK_ESCAPE));
  EXPECT_TRUE(Form->Platform.Unloaded);
}

TEST_F(Form1Test, EveryPressOfADoubleClickSteersAndTheDoubleClickComesOnce) {
  Key(SDL_KEYUP, SDLK_UP);
  ASSERT_EQ(G().Mode, Playing);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1);
  EXPECT_EQ(G().Steer, -1);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1);
  EXPECT_EQ(G().Steer, 0);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2);
  EXPECT_EQ(G().Steer, 1);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 2);
  EXPECT_EQ(G().Steer, 0);

  // From the last StageClear screen one Advance leads to Congratulation; a second
  // would go on to Title.
  G().Mode = StageClear;
  G().Stage = 11;
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1);
  EXPECT_EQ(G().Mode, StageClear);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2);
  EXPECT_EQ(G().Mode, Congratulation);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2);
  EXPECT_EQ(G().Mode, Congratulation);
  // A third press is a single click again, the fourth the next double click.
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3);
  EXPECT_EQ(G().Mode, Congratulation);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4);
  EXPECT_EQ(G().Mode, Title);
}

TEST_F(Form1Test, TheFieldTakesPressesOnItselfAndKeepsTheMouseUntilRelease) {
  // On the frame: the window's own, which handles none.
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, 100);
  EXPECT_EQ(G().Steer, 0);
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 632, 100);
  EXPECT_EQ(G().Steer, 0);
  Key(SDL_KEYDOWN, SDLK_LEFT);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1, 100);
  EXPECT_EQ(G().Steer, -1) << "a release whose press the field never saw";
  // Pressed on the field, released beyond it: the field still gets the release.
  Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2, 2);
  EXPECT_EQ(G().Steer, 1);
  Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 700, -5);
  EXPECT_EQ(G().Steer, 0);
}

TEST_F(Form1Test, PlayTicksComeOnePerDeadlineAndAStallGivesOne) {
  Key(SDL_KEYUP, SDLK_UP);
  ASSERT_EQ(G().Mode, Playing);
  const int16_t y0 = G().HeadY;
  EXPECT_TRUE(DeliverTimers(*Form, Form->Timer1.Deadline - 1));
  EXPECT_EQ(G().HeadY, y0);
  Ticks(1);
  EXPECT_EQ(G().HeadY, y0 - 8);
  // Five periods late: the ticks that fell due are one.
  const int64_t late = Form->Timer1.Deadline + 4 * Timer1Period;
  DeliverTimers(*Form, late);
  DeliverTimers(*Form, late);
  EXPECT_EQ(G().HeadY, y0 - 16);
  EXPECT_GT(Form->Timer1.Deadline, late);
}

TEST_F(Form1Test, TheMusicTimerFollowsTheSongAndStopsWithTheWindow) {
  if (!NELUP_SOUND) GTEST_SKIP() << "a silent build plays no song";
  // The title song was opened at start-up: the music watch runs.
  EXPECT_TRUE(Form->Timer2.Enabled);
  Key(SDL_KEYUP, SDLK_UP);
  EXPECT_TRUE(Form->Timer2.Enabled);
  Key(SDL_KEYDOWN, SDLK_ESCAPE);
  EXPECT_EQ(G().Mode, Title);
  EXPECT_TRUE(Form->Timer2.Enabled);
  // Escape on the title screen unloads the window: the music stops, the loop ends.
  EXPECT_FALSE(Key(SDL_KEYDOWN, SDLK_ESCAPE));
  EXPECT_FALSE(Form->Timer2.Enabled);
  EXPECT_FALSE(DeliverTimers(*Form, Form->Timer1.Deadline));
  EXPECT_FALSE(Key(SDL_KEYUP, SDLK_UP));
  EXPECT_EQ(G().Mode, Title);
}

TEST_F(Form1Test, ClosingTheWindowInAStageStopsTheMusic) {
  if (!NELUP_SOUND) GTEST_SKIP() << "a silent build plays no song";
  for (Uint32 how : {Uint32{SDL_QUIT}, Uint32{SDL_WINDOWEVENT}}) {
    SetUp();
    Key(SDL_KEYUP, SDLK_UP);
    ASSERT_TRUE(Form->Timer2.Enabled);
    SDL_Event e{};
    e.type = how;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_FALSE(DeliverEvent(*Form, e));
    EXPECT_FALSE(Form->Timer2.Enabled);
  }
}

}  // namespace
