// The soak: the headless game driven for a long time with random input in every
// mode, checking the state's invariants after every single event.
//
// A seeded generator feeds the scripted random source endlessly, so stage layouts,
// targets and the attract screens are as varied as in real play. The player is a
// mix of pure noise and a simple pilot that steers for the target and away from lit
// pixels, which is enough to clear stages now and then and so to reach StageClear,
// every stage and the congratulation screen. On top of the steering come Escape, the
// Up arrow, double clicks, joystick pushes, repaint requests and keys the game does
// not use, at random moments. Escape on the title screen unloads the window; the soak
// then starts a fresh game, as the player would start the program again.
//
// Usage: nelup_soak [--ticks N] [--seed S] [--memory] [--trace]
//   --memory  also checks that the heap does not grow: the bytes in use after a
//             warm-up of a tenth of the ticks and at the end differ by little. This
//             run never ends the program from the title screen, so it plays one game
//             for all its ticks.
//   --trace   prints every event with the state after it, to follow a failure.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "shell/headless.h"

namespace {

// The stick's resting position and its extremes (0..65535).
constexpr uint32_t StickCentre = 32768;
constexpr uint32_t StickLow = 0;
constexpr uint32_t StickHigh = 65535;

struct Counters {
  int64_t Ticks = 0;
  int64_t Events = 0;
  std::array<int64_t, 5> TicksIn{};  // ticks that began in each mode
  std::array<int64_t, 5> Entries{};  // changes of mode into each mode
  int64_t StagesStarted = 0;
  int64_t TargetsEaten = 0;
  int64_t Unloads = 0;
  int16_t HighestStage = 0;
  int16_t HighestHiScore = 0;
};

// What changed in one event, read from the platform calls it made.
struct EventCalls {
  bool StageStarted = false;  // PlayMusic:1 is opened by StartStage only
  int Effects = 0;
  bool StopMusic = false;
  bool Unload = false;
};

[[noreturn]] void Fail(const Counters& c, const Headless& h, const std::string& event,
                       const std::string& what) {
  std::fprintf(stderr, "FAIL after event %lld (tick %lld, %s): %s\n  %s\n%s", (long long)c.Events,
               (long long)c.Ticks, event.c_str(), what.c_str(), DescribeState(h.Game).c_str(),
               DescribeTables(h.Game).c_str());
  std::exit(1);  // NOLINT(concurrency-mt-unsafe): the soak runs no thread but this one
}

bool InRange(int v, int low, int high) {
  return low <= v && v <= high;
}

struct Soak {
  explicit Soak(uint64_t seed) : Rng(seed) {}

  std::mt19937_64 Rng;
  std::unique_ptr<Headless> H;
  Counters C;

  // The player's hands: which controls are held down right now.
  bool LeftKey = false, RightKey = false, LeftButton = false, RightButton = false;
  bool UpKey = false;
  bool StickUp = false;
  bool Piloting = false;  // this life is flown by the pilot, not by noise
  int Wait = 0;           // ticks before the player acts on a still screen
  bool AllowUnload = true;
  bool Trace = false;  // prints every event with the state after it

  // Uniform in [0, 1), from the top 53 bits: never 1.0.
  double Uniform() { return static_cast<double>(Rng() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Uniform() * n); }
  bool Chance(double p) { return Uniform() < p; }

  // Keeps plenty of values ahead of the game; the largest single event, a stage-10
  // layout with its target, draws a few hundred.
  void Feed(size_t low = 4096, size_t high = 16384) {
    auto& values = H->Platform.Random.Values;
    if (values.size() >= low) return;
    while (values.size() < high) values.push_back(Uniform());
  }

  void NewGame() {
    H = std::make_unique<Headless>();
    H->Platform.Scripted.Present = Chance(0.8);
    H->Platform.Scripted.X = StickCentre;
    H->Platform.Scripted.Y = StickCentre;
    LeftKey = RightKey = LeftButton = RightButton = UpKey = StickUp = false;
    Wait = 0;
    Feed();
    DeliverAndCheck("Load", [&] { H->Load(); });
  }

  // Delivers one event and checks everything that must hold after it.
  template <typename Deliver>
  void DeliverAndCheck(const std::string& event, Deliver deliver) {
    const GameState before = H->Game;
    H->Platform.Calls.clear();
    Feed();
    try {
      deliver();
    } catch (const std::exception& e) {
      Fail(C, *H, event, std::string("the game threw: ") + e.what());
    }
    ++C.Events;
    if (Trace) std::printf("%s %s\n", event.c_str(), DescribeState(H->Game).c_str());
    EventCalls calls;
    for (const std::string& call : H->Platform.Calls) {
      if (call == "PlayMusic:1") calls.StageStarted = true;
      if (call.starts_with("PlayEffect:")) ++calls.Effects;
      if (call == "StopMusic") calls.StopMusic = true;
      if (call == "Unload") calls.Unload = true;
    }
    // The dispatch reads Mode after the joystick poll, and the attract tick keeps it.
    const bool attractRan = event == "Tick" && H->Game.Mode >= Title;
    Check(event, before, calls, attractRan);
    const GameState& g = H->Game;
    if (g.Mode != before.Mode || event == "Load") ++C.Entries[g.Mode];
    if (calls.StageStarted) ++C.StagesStarted;
    if (g.Score > before.Score) C.TargetsEaten += g.Score - before.Score;
    C.HighestStage = std::max(C.HighestStage, g.Stage);
    C.HighestHiScore = std::max(C.HighestHiScore, g.HiScore);
  }

  void Check(const std::string& event, const GameState& b, const EventCalls& calls,
             bool attractRan) const {
    const GameState& g = H->Game;
    auto require = [&](bool ok, const char* what) {
      if (!ok) Fail(C, *H, event, what);
    };
    require(InRange(g.Mode, 0, 4), "Mode outside 0..4");
    require(InRange(g.HeadDir, 0, 31), "HeadDir outside 0..31");
    require(InRange(g.TailSlot, 0, 28), "TailSlot outside 0..28");
    require(InRange(g.TargetFrame, 0, 3), "TargetFrame outside 0..3");
    require(InRange(g.ObsCount, 0, 35), "ObsCount outside 0..35");
    require(InRange(g.ObsCursor, 0, 35), "ObsCursor outside 0..35");
    require(InRange(g.Grace, 0, 30), "Grace outside 0..30");
    require(InRange(g.Eaten, 0, 10), "Eaten outside 0..10");
    require(InRange(g.Stage, 1, 11), "Stage outside 1..11");
    require(g.Score >= 0 && g.HiScore >= g.Score, "Score negative or above HiScore");
    require(g.HiScore >= b.HiScore, "HiScore fell");
    require(InRange(g.SpawnX, 0, PictWidth - 1) && InRange(g.SpawnY, 0, PictHeight - 1),
            "spawn point off the field");

    switch (g.Mode) {
      case Playing:
        require(InRange(g.Stage, 1, 10), "Playing beyond stage 10");
        require(g.ObsCount == 5 + 3 * g.Stage, "ObsCount is not 5 + 3 x Stage");
        require(g.Eaten <= 9, "a tenth target eaten without StageClear");
        if (event == "Tick") {
          require(InRange(g.ObsCursor, 1, g.ObsCount), "ObsCursor outside 1..ObsCount");
        }
        break;
      case GameOver:
        require(g.ObsCount == 5 + 3 * g.Stage && g.Eaten <= 9, "GameOver off its stage");
        require(g.Score == 0, "Score kept on GameOver");
        break;
      case StageClear:
        require(InRange(g.Stage, 2, 11) && g.ObsCount == 5 + 3 * (g.Stage - 1),
                "StageClear without the next Stage");
        require(g.Eaten == 10, "StageClear before ten targets");
        break;
      case Title:
        require(g.ObsCount == 0, "obstacles counted on the title screen");
        break;
      case Congratulation:
        require(g.ObsCount == 0 && g.Stage == 1, "Congratulation with obstacles or a stage");
        break;
    }
    if (g.Mode <= StageClear) {
      require(InRange(g.Steer, -1, 1), "Steer outside -1..1 in play");
      // Every way into these modes passes through a stage start.
      require(InRange(g.TargetX, 32, 583) && InRange(g.TargetY, 32, 423),
              "target outside its area");
      for (int i = 1; i <= g.ObsCount; ++i) {
        require(InRange(g.ObsX[i], 0, 575) && InRange(g.ObsY[i], 0, 415), "obstacle off");
        require(g.ObsSprite[i] % 32 == 0 && InRange(g.ObsSprite[i], 0, 352),
                "obstacle picture outside the sheet's obstacles");
      }
    } else {
      require(InRange(g.Steer, -1, g.Mode == Title ? 119 : 34), "wipe draw out of range");
    }
    if (attractRan) {
      for (int i = 0; i < 30; ++i) {
        const int16_t turn = g.ObsSprite[i];
        if (turn == ParticleIdle) continue;
        require(InRange(g.ObsX[i], 0, 31), "particle heading outside 0..31");
        // Without a wipe on entry the turns may still be obstacle pictures.
        require(turn == -2 || turn == -1 || turn == 1 || turn == 2 || turn % 32 == 0,
                "particle turn is no turn");
      }
    }

    // No table slot written outside the slots its writer owns: the play tick uses the
    // ring's slots 0..28, a stage its obstacle slots 1..ObsCount (and parks every SegY),
    // the attract screens particles 0..29 and the idle mark up to ObsSprite slot 30.
    const int stageSlots = calls.StageStarted ? g.ObsCount : 0;
    require(attractRan || g.SegX[29] == b.SegX[29], "SegX slot 29 written in play");
    require(attractRan || g.SegY[29] == b.SegY[29] || (calls.StageStarted && g.SegY[29] == 500),
            "SegY slot 29 written in play");
    require(g.ObsY[0] == b.ObsY[0], "ObsY slot 0 written");
    require(attractRan || (g.ObsX[0] == b.ObsX[0] && g.ObsSprite[0] == b.ObsSprite[0]),
            "obstacle slot 0 written outside the attract screens");
    for (int i = 1; i < 36; ++i) {
      const bool byStage = i <= stageSlots;
      const bool byAttract = attractRan && i < 30;
      if (!byStage) require(g.ObsY[i] == b.ObsY[i], "ObsY written outside the stage's slots");
      if (!byStage && !byAttract) {
        require(g.ObsX[i] == b.ObsX[i], "ObsX written outside its owners' slots");
        if (!(attractRan && i == 30)) {
          require(g.ObsSprite[i] == b.ObsSprite[i], "ObsSprite written outside its owners' slots");
        }
      }
    }

    require(calls.Effects <= 1, "more than one effect in one event");
    if (g.Mode != b.Mode && event != "Load") require(calls.StopMusic, "mode changed, music on");
    require(calls.Unload == H->Closed(), "window closed without Unload, or not closed");
    if (calls.Unload) require(b.Mode == Title && event == "KeyDown 27", "Unload off the title");
  }

  // One event chosen by the mode and the player's state; ticks are the usual case.
  void DeliverOneEvent() {
    if (H->Closed()) {
      ++C.Unloads;
      NewGame();
      return;
    }
    const GameState& g = H->Game;
    if (Chance(0.001)) return DeliverAndCheck("Paint", [&] { H->Paint(); });
    if (Chance(0.0005)) {
      const int16_t key = std::array<int16_t, 4>{40, 32, 13, 65}[Below(4)];  // unused keys
      return DeliverAndCheck("KeyDown " + std::to_string(key), [&] { H->KeyDown(key); });
    }
    if (Chance(0.0003)) {
      const int16_t button = std::array<int16_t, 2>{4, 3}[Below(2)];  // middle and both
      return DeliverAndCheck("MouseDown " + std::to_string(button), [&] { H->MouseDown(button); });
    }
    switch (g.Mode) {
      case Playing:
        if (Chance(0.0002)) return Escape();
        if (Chance(0.001)) return AdvanceSomehow();  // does nothing in play
        if (Piloting) return Pilot();
        return Noise();
      case GameOver:
      case StageClear:
        if (Chance(0.003)) return Escape();
        return StillScreen(25);
      case Title:
        // Rarely Escape here: it ends the program, and the soak starts a new one. Not
        // in the memory run: a new game in the same process is no part of real play.
        if (AllowUnload && Chance(0.00005)) return Escape();
        if (Chance(0.005)) return Noise();
        return StillScreen(150);
      default:  // Congratulation
        if (Chance(0.002)) return Escape();
        if (Chance(0.005)) return Noise();
        return StillScreen(150);
    }
  }

  void Tick() {
    ++C.Ticks;
    ++C.TicksIn[H->Game.Mode];
    DeliverAndCheck("Tick", [&] { H->Tick(); });
  }

  void Escape() {
    DeliverAndCheck("KeyDown 27", [&] { H->KeyDown(vbKeyEscape); });
    if (!H->Closed() && Chance(0.5)) DeliverAndCheck("KeyUp 27", [&] { H->KeyUp(vbKeyEscape); });
  }

  // Go on, by one of the three ways: the Up arrow's release, a double click, or the
  // stick pushed up and released (seen by the play ticks).
  void AdvanceSomehow() {
    Piloting = Chance(0.75);
    if (Piloting) {
      H->Platform.Scripted.X = StickCentre;
      H->Platform.Scripted.Fail = false;
    }
    switch (Below(3)) {
      case 0:
        if (!UpKey) {
          UpKey = true;
          return DeliverAndCheck("KeyDown 38", [&] { H->KeyDown(vbKeyUp); });
        }
        UpKey = false;
        return DeliverAndCheck("KeyUp 38", [&] { H->KeyUp(vbKeyUp); });
      case 1:
        return DeliverAndCheck("DblClick", [&] { H->DblClick(); });
      default:
        StickUp = !StickUp;
        H->Platform.Scripted.Y = StickUp ? StickLow : StickCentre;
        return Tick();
    }
  }

  // A screen that waits for the player: ticks, then a go-on some ticks later.
  void StillScreen(int meanWait) {
    if (StickUp) {
      StickUp = false;
      H->Platform.Scripted.Y = StickCentre;
      return Tick();
    }
    if (Wait == 0) Wait = 1 + Below(2 * meanWait);
    if (--Wait == 0) return AdvanceSomehow();
    return Tick();
  }

  // Presses and releases of the steering controls at random, and a stick that
  // wanders; mostly ticks in between.
  void Noise() {
    if (Chance(0.85)) {
      if (Chance(0.02))
        H->Platform.Scripted.X = std::array<uint32_t, 4>{StickLow, StickCentre, StickHigh,
                                                         uint32_t(Below(65536))}[Below(4)];
      if (Chance(0.001)) H->Platform.Scripted.Fail = !H->Platform.Scripted.Fail;
      return Tick();
    }
    Toggle(Below(5));
  }

  // Control 0..3: Left key, Right key, left button, right button; 4 repeats a held key.
  void Toggle(int control) {
    switch (control) {
      case 0:
        LeftKey = !LeftKey;
        if (LeftKey) return DeliverAndCheck("KeyDown 37", [&] { H->KeyDown(vbKeyLeft); });
        return DeliverAndCheck("KeyUp 37", [&] { H->KeyUp(vbKeyLeft); });
      case 1:
        RightKey = !RightKey;
        if (RightKey) return DeliverAndCheck("KeyDown 39", [&] { H->KeyDown(vbKeyRight); });
        return DeliverAndCheck("KeyUp 39", [&] { H->KeyUp(vbKeyRight); });
      case 2:
        LeftButton = !LeftButton;
        if (LeftButton) return DeliverAndCheck("MouseDown 1", [&] { H->MouseDown(vbLeftButton); });
        return DeliverAndCheck("MouseUp 1", [&] { H->MouseUp(vbLeftButton); });
      case 3:
        RightButton = !RightButton;
        if (RightButton)
          return DeliverAndCheck("MouseDown 2", [&] { H->MouseDown(vbRightButton); });
        return DeliverAndCheck("MouseUp 2", [&] { H->MouseUp(vbRightButton); });
      default:
        if (LeftKey) return DeliverAndCheck("KeyDown 37", [&] { H->KeyDown(vbKeyLeft); });
        if (RightKey) return DeliverAndCheck("KeyDown 39", [&] { H->KeyDown(vbKeyRight); });
        return Tick();
    }
  }

  // Releases every held steering control, in random order.
  void ReleaseAll() {
    while (LeftKey || RightKey || LeftButton || RightButton) {
      const int control = Below(4);
      const bool held = std::array<bool, 4>{LeftKey, RightKey, LeftButton, RightButton}[control];
      if (held) Toggle(control);
    }
  }

  // The turn the pilot wants: of the three constant turns, the one that keeps the
  // probe on dark pixels longest over the next steps, reaching the target best of
  // all; among equals, the one that heads most nearly for the target.
  int PilotTurn() const {
    const GameState& g = H->Game;
    constexpr int Lookahead = 10;
    int bestTurn = 0, bestSafe = -1, bestAngle = 99;
    const double want = std::atan2(g.TargetY + 12 - (g.HeadY + 8), g.TargetX + 12 - (g.HeadX + 8));
    for (const int turn : {0, -1, 1}) {
      int dir = g.HeadDir, x = g.HeadX, y = g.HeadY, safe = 0;
      for (int k = 0; k < Lookahead; ++k) {
        dir = (dir + 32 + turn) % 32;
        x += g.DirX[dir];
        y += g.DirY[dir];
        const int px = x + 2 * g.DirX[dir] + 7, py = y + 2 * g.DirY[dir] + 7;
        if (px >= g.TargetX && px < g.TargetX + 24 && py >= g.TargetY && py < g.TargetY + 24) {
          safe = 2 * Lookahead - k;
          break;
        }
        if (!IsDark(H->PointAt(px, py))) break;
        ++safe;
      }
      const int heading = (g.HeadDir + 32 + turn) % 32;
      const double have = std::atan2(g.DirY[heading], g.DirX[heading]);
      double off = std::abs(std::remainder(want - have, 2 * M_PI));
      const int angle = static_cast<int>(off * 16 / M_PI);
      if (safe > bestSafe || (safe == bestSafe && angle < bestAngle)) {
        bestTurn = turn;
        bestSafe = safe;
        bestAngle = angle;
      }
    }
    return bestTurn;
  }

  // The pilot holds the control for its turn, through keys or buttons; now and then
  // it fumbles like a player.
  void Pilot() {
    if (Chance(0.02)) return Noise();
    const int want = PilotTurn();
    const int16_t steer = H->Game.Steer;
    if (steer == want) return Tick();
    if (want == 0) {
      if (LeftKey || RightKey || LeftButton || RightButton) return ReleaseAll();
      return Tick();
    }
    const bool keys = Chance(0.7);
    if (want < 0) return Toggle(keys ? (LeftKey ? 2 : 0) : (LeftButton ? 0 : 2));
    return Toggle(keys ? (RightKey ? 3 : 1) : (RightButton ? 1 : 3));
  }
};

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t ticks = 1'000'000;
  uint64_t seed = 1;
  bool memory = false, trace = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc) {
      ticks = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--memory")) {
      memory = true;
    } else if (!std::strcmp(argv[i], "--trace")) {
      trace = true;
    } else {
      std::fprintf(stderr, "usage: %s [--ticks N] [--seed S] [--memory] [--trace]\n", argv[0]);
      return 2;
    }
  }

  Soak soak(seed);
  soak.AllowUnload = !memory;
  soak.Trace = trace;
  const auto start = std::chrono::steady_clock::now();
  soak.NewGame();
  size_t heapAfterWarmUp = 0;
  long residentAfterWarmUp = 0;
  while (soak.C.Ticks < ticks) {
    soak.DeliverOneEvent();
    if (memory && heapAfterWarmUp == 0 && soak.C.Ticks >= ticks / 10) {
      soak.Feed(16384);
      heapAfterWarmUp = HeapInUse();
      residentAfterWarmUp = ResidentKiB();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const Counters& c = soak.C;
  std::printf("soak: seed %llu, %lld ticks, %lld events in %.1f s: %.0f ticks/s\n",
              (unsigned long long)seed, (long long)c.Ticks, (long long)c.Events, seconds,
              static_cast<double>(c.Ticks) / seconds);
  static constexpr const char* Names[5] = {"Playing", "GameOver", "StageClear", "Title",
                                           "Congratulation"};
  for (int m = 0; m < 5; ++m) {
    std::printf("  %-14s %9lld ticks, entered %lld times\n", Names[m], (long long)c.TicksIn[m],
                (long long)c.Entries[m]);
  }
  std::printf(
      "  %lld stages started, %lld targets eaten, highest stage %d, hi-score %d, "
      "%lld unloads\n",
      (long long)c.StagesStarted, (long long)c.TargetsEaten, c.HighestStage, c.HighestHiScore,
      (long long)c.Unloads);

  // Long enough runs must have seen every mode; short ones only report.
  if (ticks >= 1'000'000) {
    for (int m = 0; m < 5; ++m) {
      if (c.Entries[m] == 0) {
        std::fprintf(stderr, "FAIL: the soak never reached %s\n", Names[m]);
        return 1;
      }
    }
  }

  if (memory) {
    soak.Feed(16384);
    const size_t heapAtEnd = HeapInUse();
    const long residentAtEnd = ResidentKiB();
    const long growth = static_cast<long>(heapAtEnd) - static_cast<long>(heapAfterWarmUp);
    std::printf(
        "  heap in use %zu bytes after the warm-up, %zu at the end (%+ld); "
        "resident %ld KiB, then %ld KiB\n",
        heapAfterWarmUp, heapAtEnd, growth, residentAfterWarmUp, residentAtEnd);
    // A few kilobytes of slack for the allocator's own bookkeeping; a leak of even a
    // few bytes a tick would be megabytes here.
    if (growth > 64 * 1024) {
      std::fprintf(stderr, "FAIL: the heap grew by %ld bytes\n", growth);
      return 1;
    }
    if (residentAtEnd - residentAfterWarmUp > 4096) {
      std::fprintf(stderr, "FAIL: the resident size grew by %ld KiB\n",
                   residentAtEnd - residentAfterWarmUp);
      return 1;
    }
  }
  return 0;
}
