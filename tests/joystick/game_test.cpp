// The whole game, headless, steered and advanced by a stick on SDL's virtual
// joystick driver: the thresholds, the keys winning over the stick, the push up
// and its release on every screen but a stage, a stick plugged in and out, and
// each pad's D-pad, hat or mapped stick doing what the stick does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "devices/joystick_sdl.h"
#include "shell/headless.h"
#include "tests/joystick/virtual_stick.h"
#include "tests/support/stick_steering.h"

namespace {

constexpr Sint16 Left = -32768;
constexpr Sint16 Right = 32767;
constexpr Sint16 Up = -32768;
constexpr Sint16 Down = 32767;
constexpr Sint16 Centre = 0;
constexpr int16_t HeadingUp = 24;

// A headless game whose random source never runs dry: the same values, in the
// same order, for every game a test starts.
class Game {
 public:
  explicit Game(JoystickCalls* joystick) : Window(joystick) {}

  Headless& operator*() { return Window; }
  Headless* operator->() { return &Window; }
  GameState& State() { return Window.Game; }

  void Load() {
    Feed();
    Window.Load();
  }
  void Tick() {
    Feed();
    Window.Tick();
  }
  void DblClick() {
    Feed();
    Window.DblClick();
  }
  // Ticks until the stage ends; the worm heading up meets the wall at the latest.
  void TickUntilTheStageEnds() {
    for (int tick = 0; tick < 1000 && State().Mode == Playing; ++tick) Tick();
    ASSERT_NE(State().Mode, Playing) << "the stage never ended";
  }

 private:
  void Feed() {
    auto& values = Window.Platform.Random;
    while (values.Values.size() < 4000) {
      Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
      values.Append(static_cast<double>(Seed >> 11) / 9007199254740992.0);
    }
  }

  Headless Window;
  uint64_t Seed = 12345;
};

class GameWithStick : public SdlJoystickTest {
 protected:
  void SetUp() override {
    SdlJoystickTest::SetUp();
    if (IsSkipped()) return;
    PluggedStick = std::make_unique<VirtualStick>(Device());
    StickCalls = MakeSdlJoystick();
    Played = std::make_unique<Game>(StickCalls.get());
    Played->Load();
    ASSERT_TRUE(State().JoyPresent);
    ASSERT_EQ(State().Mode, Title);
  }
  void TearDown() override {
    Played.reset();
    StickCalls.reset();
    PluggedStick.reset();
    SdlJoystickTest::TearDown();
  }

  virtual VirtualDevice Device() const { return StickOnlyPad(2); }

  GameState& State() { return Played->State(); }
  Game& G() { return *Played; }
  VirtualStick& Stick() { return *PluggedStick; }

  void StartStageByDoubleClick() {
    G().DblClick();
    ASSERT_EQ(State().Mode, Playing);
  }
  // The heading after one play tick, from the heading before it.
  int16_t TurnOfOneTick() {
    const int16_t before = State().HeadDir;
    G().Tick();
    EXPECT_EQ(State().Mode, Playing);
    const int turn = (State().HeadDir - before + 32) % 32;
    return static_cast<int16_t>(turn == 31 ? -1 : turn);
  }

  // After the tick that released a push up: the stage started exactly as in the
  // same game gone on by a double click.
  void ExpectStartedAsByDoubleClick(Game& clicked) {
    EXPECT_EQ(State().Mode, Playing);
    EXPECT_EQ(State().Stage, 1);
    EXPECT_EQ(State().Grace, 29) << "the stage's first play step runs in the same tick";
    EXPECT_EQ(DescribeState(State()), DescribeState(clicked.State()));
    EXPECT_EQ(DescribeTables(State()), DescribeTables(clicked.State()));
    EXPECT_EQ(G()->PixelHash(), clicked->PixelHash());
    EXPECT_EQ(G()->Platform.Calls, clicked->Platform.Calls) << "Advance ran more than once";
  }

  std::unique_ptr<VirtualStick> PluggedStick;
  std::unique_ptr<JoystickCalls> StickCalls;
  std::unique_ptr<Game> Played;
};

TEST_F(GameWithStick, TheXAxisSteersOnlyBeyondItsTwoThresholds) {
  StartStageByDoubleClick();
  for (const auto& [x, turn] : StickSteerings) {
    SCOPED_TRACE(x);
    // Pushed up or down alike: during a stage only X counts.
    for (const Sint16 y : {Centre, Up}) {
      Stick().Move(SdlAxisOf(x), y);
      EXPECT_EQ(TurnOfOneTick(), turn);
      EXPECT_FALSE(State().JoyUpLatch);
    }
  }
}

TEST_F(GameWithStick, AHeldArrowKeyOrButtonWinsOverTheStick) {
  StartStageByDoubleClick();
  Stick().Move(Left, Centre);
  G()->KeyDown(vbKeyRight);
  EXPECT_EQ(TurnOfOneTick(), 1);
  G()->KeyUp(vbKeyRight);
  EXPECT_EQ(TurnOfOneTick(), -1);

  Stick().Move(Right, Centre);
  G()->MouseDown(vbLeftButton);
  EXPECT_EQ(TurnOfOneTick(), -1);
  G()->MouseUp(vbLeftButton);
  EXPECT_EQ(TurnOfOneTick(), 1);
}

TEST_F(GameWithStick, OnTheTitleTheReleaseOfAPushUpStartsTheStageAndItsFirstStep) {
  // The same game gone on by a double click, for comparison.
  Game clicked(nullptr);
  clicked.Load();

  Stick().Move(Centre, Up);
  for (int tick = 0; tick < 5; ++tick) {
    G().Tick();
    clicked.Tick();
    EXPECT_EQ(State().Mode, Title) << "held up, the stick does nothing yet";
    EXPECT_TRUE(State().JoyUpLatch);
  }
  // Y at 24576 (&H6000) is no longer pushed up.
  Stick().Move(Centre, -8192);
  G().Tick();
  clicked.DblClick();
  clicked.Tick();

  ExpectStartedAsByDoubleClick(clicked);

  // Let go, the stick starts nothing more.
  G().Tick();
  clicked.Tick();
  EXPECT_EQ(DescribeState(State()), DescribeState(clicked.State()));
}

TEST_F(GameWithStick, APushAndReleaseBetweenTwoTicksIsNotSeen) {
  Stick().Move(Centre, Up);
  Stick().Move(Centre, Centre);
  G().Tick();
  EXPECT_FALSE(State().JoyUpLatch);
  EXPECT_EQ(State().Mode, Title);
}

TEST_F(GameWithStick, APushUpDuringAStageLatchesOnlyOnTheNextScreen) {
  StartStageByDoubleClick();
  Stick().Move(Centre, Up);
  for (int tick = 0; tick < 5; ++tick) {
    EXPECT_EQ(TurnOfOneTick(), 0);
    EXPECT_FALSE(State().JoyUpLatch);
  }
  G().TickUntilTheStageEnds();
  ASSERT_EQ(State().Mode, GameOver);
  EXPECT_FALSE(State().JoyUpLatch) << "entering a screen forgets the push";

  G().Tick();
  EXPECT_TRUE(State().JoyUpLatch) << "the first read on the new screen sees it";
  EXPECT_EQ(State().Mode, GameOver);

  Stick().Move(Centre, Centre);
  G().Tick();
  EXPECT_EQ(State().Mode, Playing);
  EXPECT_EQ(State().Stage, 1) << "after a lost game the same stage again";
  EXPECT_EQ(State().Grace, 29);
}

TEST_F(GameWithStick, AStickPulledOutIsNotReadAndWorksAgainPluggedBackIn) {
  // Pushed up on the title, then pulled out: the push is kept, not released.
  Stick().Move(Centre, Up);
  G().Tick();
  ASSERT_TRUE(State().JoyUpLatch);
  const JOYINFOEX lastReading = State().JoyInfo;
  Stick().Unplug();
  for (int tick = 0; tick < 3; ++tick) {
    G().Tick();
    EXPECT_EQ(State().Mode, Title);
    EXPECT_TRUE(State().JoyUpLatch);
    EXPECT_EQ(State().JoyInfo.dwYpos, lastReading.dwYpos);
  }
  // Plugged back in, released: the push fires.
  Stick().Move(Centre, Centre);
  Stick().PlugIn();
  G().Tick();
  EXPECT_EQ(State().Mode, Playing);

  Stick().Move(Left, Centre);
  EXPECT_EQ(TurnOfOneTick(), -1);
  Stick().Unplug();
  EXPECT_EQ(TurnOfOneTick(), 0);
  Stick().Move(Right, Centre);
  Stick().PlugIn();
  EXPECT_EQ(TurnOfOneTick(), 1);
}

// Each way a pad offers of pushing the stick fully left, right, up or down.
struct Pushing {
  const char* Name;
  VirtualDevice Device;
  bool ByDpad;  // else its stick
};

constexpr Pushing Pushings[] = {
    {"ControllerDpad", PadWithDpadButtons, true},    {"PlainJoystickHat", PlainStickWithHat, true},
    {"PlainJoystickAxes", PlainStickWithHat, false}, {"MappedDpad", MappedPad, true},
    {"MappedLeftStick", MappedPad, false},
};

// Named in the test's name rather than shown as bytes.
void PrintTo(const Pushing& pushing, std::ostream* out) {
  *out << pushing.Name;
}

class GamePushedBy : public GameWithStick, public ::testing::WithParamInterface<Pushing> {
 protected:
  VirtualDevice Device() const override { return GetParam().Device; }

  // Held that way from now on, the stick otherwise at rest; Released releases it.
  void Push(Dpad way) {
    if (GetParam().ByDpad) {
      Stick().Hold(way);
      return;
    }
    // The stick pushed fully each way, in the order of Dpad's.
    constexpr std::pair<Sint16, Sint16> Positions[] = {
        {Centre, Centre}, {Left, Centre}, {Right, Centre}, {Centre, Up}, {Centre, Down}};
    const auto [x, y] = Positions[int(way)];
    Stick().Move(x, y);
  }
};

TEST_P(GamePushedBy, LeftAndRightSteerAndNothingElseDoes) {
  StartStageByDoubleClick();
  const std::pair<Dpad, int16_t> turns[] = {
      {Dpad::Left, -1}, {Dpad::Released, 0}, {Dpad::Right, 1}, {Dpad::Up, 0},
      {Dpad::Right, 1}, {Dpad::Down, 0},     {Dpad::Left, -1},
  };
  for (const auto& [way, turn] : turns) {
    SCOPED_TRACE(int(way));
    Push(way);
    EXPECT_EQ(TurnOfOneTick(), turn);
    EXPECT_FALSE(State().JoyUpLatch);
  }
}

TEST_P(GamePushedBy, OnTheTitleReleasingUpStartsTheStageAsTheStickDoes) {
  Game clicked(nullptr);
  clicked.Load();
  Push(Dpad::Down);
  G().Tick();
  clicked.Tick();
  EXPECT_FALSE(State().JoyUpLatch) << "down is no push up";
  Push(Dpad::Up);
  for (int tick = 0; tick < 3; ++tick) {
    G().Tick();
    clicked.Tick();
    EXPECT_EQ(State().Mode, Title);
    EXPECT_TRUE(State().JoyUpLatch);
  }
  Push(Dpad::Released);
  G().Tick();
  clicked.DblClick();
  clicked.Tick();
  ExpectStartedAsByDoubleClick(clicked);
}

INSTANTIATE_TEST_SUITE_P(Ways, GamePushedBy, ::testing::ValuesIn(Pushings),
                         [](const ::testing::TestParamInfo<Pushing>& info) {
                           return std::string(info.param.Name);
                         });

using GameWithoutStick = SdlJoystickTest;

TEST_F(GameWithoutStick, AStickAttachedAfterStartUpChangesNothing) {
  auto calls = MakeSdlJoystick();
  Game game(calls.get());
  Game keysOnly(nullptr);
  game.Load();
  keysOnly.Load();
  ASSERT_FALSE(game.State().JoyPresent);

  VirtualStick stick;
  stick.Move(Left, Up);
  for (int tick = 0; tick < 3; ++tick) {
    game.Tick();
    keysOnly.Tick();
  }
  stick.Move(Left, Centre);
  game.Tick();
  keysOnly.Tick();
  EXPECT_EQ(game.State().Mode, Title);
  EXPECT_FALSE(game.State().JoyUpLatch);

  game.DblClick();
  keysOnly.DblClick();
  for (int tick = 0; tick < 5; ++tick) {
    game.Tick();
    keysOnly.Tick();
  }
  EXPECT_EQ(game.State().HeadDir, HeadingUp);
  EXPECT_EQ(DescribeState(game.State()), DescribeState(keysOnly.State()));
  EXPECT_EQ(game->PixelHash(), keysOnly->PixelHash());
  const JOYINFOEX never{};
  EXPECT_EQ(game.State().JoyInfo.dwXpos, never.dwXpos);
  EXPECT_EQ(game.State().JoyInfo.dwSize, never.dwSize);
}

}  // namespace
