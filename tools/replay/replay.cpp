// replay: reads a replay from standard input, one command a line, runs it through
// the headless game and prints one status line after the start-up and after every
// event. Out of random values: exit status 2; a bad line: exit status 1.
//
//   rnd V1 V2 ...     values in [0, 1) for the random source
//   rnd-stream S N    N more values from a fixed generator started at seed S
//   tick [N]          one play tick, or N of them, each with its status line
//   keydown C | keyup C | mousedown B | mouseup B | dblclick | paint
//   point X Y         the colour Point gives there, in decimal
//   tables            SegX, SegY, ObsX, ObsY and ObsSprite, one line each
//   snapshot F.png    writes the field as it stands (630 x 451) to the PNG file F.png
//   joystick X Y      before the first event: joystick 0 is there at start-up;
//                     later: moves it (0..65535 each)
//   joystick fail     its reads fail until the next "joystick X Y"
//   # ...             a comment
#include <png.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/headless.h"

namespace {

struct BadLine {
  std::string Why;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

long Integer(const std::string& word, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || value < low || value > high) {
    throw BadLine{"not a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                  ": " + word};
  }
  return value;
}

double RandomValue(const std::string& word) {
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size() || !std::isfinite(value) || value < 0 || value >= 1) {
    throw BadLine{"not a random value in [0, 1): " + word};
  }
  return value;
}

void Expect(const std::vector<std::string>& w, size_t count) {
  if (w.size() != count) throw BadLine{"expected " + std::to_string(count - 1) + " argument(s)"};
}

std::string Status(const Headless& h, const std::string& event, size_t firstCall) {
  std::string calls;
  for (size_t i = firstCall; i < h.Platform.Calls.size(); ++i) {
    if (!calls.empty()) calls += ',';
    calls += h.Platform.Calls[i];
  }
  return event + ' ' + DescribeState(h.Game) + " Draws=" + std::to_string(h.Platform.Random.Draws) +
         " Caption=\"" + h.Platform.CaptionText + "\" Calls=" + calls;
}

// The fixed generator of rnd-stream: a 64-bit linear congruential generator whose
// top 53 bits make each value, the same on every machine.
struct ValueStream {
  uint64_t State;
  double Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(State >> 11) / 9007199254740992.0;
  }
};

// The field's pixels, 0x00BBGGRR, as an 8-bit RGB PNG.
void WriteSnapshot(const Surface& pict, const std::string& path) {
  std::vector<uint8_t> rgb;
  rgb.reserve(pict.Pixels.size() * 3);
  for (const uint32_t px : pict.Pixels) {
    rgb.push_back(static_cast<uint8_t>(px & 0xFF));
    rgb.push_back(static_cast<uint8_t>((px >> 8) & 0xFF));
    rgb.push_back(static_cast<uint8_t>((px >> 16) & 0xFF));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pict.Width);
  image.height = static_cast<png_uint_32>(pict.Height);
  image.format = PNG_FORMAT_RGB;
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  if (!written) throw BadLine{"cannot write " + path};
}

}  // namespace

int main() {
  Headless h;
  bool loaded = false;
  long lineNumber = 0;
  auto load = [&] {
    if (loaded) return;
    loaded = true;
    const size_t first = h.Platform.Calls.size();
    h.Load();
    std::cout << Status(h, "load", first) << '\n';
  };

  for (std::string line; !h.Closed() && std::getline(std::cin, line);) {
    ++lineNumber;
    try {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string& cmd = w[0];
      if (cmd == "rnd") {
        if (w.size() < 2) throw BadLine{"rnd needs values"};
        std::vector<double> values;
        for (size_t i = 1; i < w.size(); ++i) values.push_back(RandomValue(w[i]));
        for (const double v : values) h.Platform.Random.Append(v);
        continue;
      }
      if (cmd == "rnd-stream") {
        Expect(w, 3);
        ValueStream stream{static_cast<uint64_t>(Integer(w[1], 0, INT32_MAX))};
        const long count = Integer(w[2], 1, 1'000'000);
        for (long i = 0; i < count; ++i) h.Platform.Random.Append(stream.Next());
        continue;
      }
      if (cmd == "joystick") {
        ScriptedJoystick& stick = h.Platform.Scripted;
        if (w.size() == 2 && w[1] == "fail") {
          stick.Fail = true;
        } else {
          Expect(w, 3);
          stick.X = static_cast<uint32_t>(Integer(w[1], 0, 65535));
          stick.Y = static_cast<uint32_t>(Integer(w[2], 0, 65535));
          stick.Fail = false;
        }
        // Before the start-up a joystick command puts the stick there for the probe.
        if (!loaded) stick.Present = true;
        continue;
      }

      // Everything else happens after the start-up.
      std::string event;
      if (cmd == "tick" && w.size() == 2) {
        Integer(w[1], 1, 100'000);
      } else if (cmd == "tick" || cmd == "dblclick" || cmd == "paint" || cmd == "tables") {
        Expect(w, 1);
      } else if (cmd == "keydown" || cmd == "keyup" || cmd == "mousedown" || cmd == "mouseup") {
        Expect(w, 2);
        Integer(w[1], INT16_MIN, INT16_MAX);
      } else if (cmd == "snapshot") {
        Expect(w, 2);
      } else if (cmd == "point") {
        Expect(w, 3);
        Integer(w[1], INT16_MIN, INT16_MAX);
        Integer(w[2], INT16_MIN, INT16_MAX);
      } else {
        throw BadLine{"unknown command: " + cmd};
      }
      load();
      if (h.Closed()) break;

      if (cmd == "point") {
        const auto x = static_cast<int>(Integer(w[1], INT16_MIN, INT16_MAX));
        const auto y = static_cast<int>(Integer(w[2], INT16_MIN, INT16_MAX));
        std::cout << h.PointAt(x, y) << '\n';
        continue;
      }
      if (cmd == "tables") {
        std::cout << DescribeTables(h.Game);
        continue;
      }
      if (cmd == "snapshot") {
        WriteSnapshot(h.Pict, w[1]);
        continue;
      }
      if (cmd == "tick" && w.size() == 2) {
        const long count = Integer(w[1], 1, 100'000);
        for (long i = 0; i < count && !h.Closed(); ++i) {
          const size_t first = h.Platform.Calls.size();
          h.Tick();
          std::cout << Status(h, "tick", first) << '\n';
        }
        continue;
      }

      const size_t first = h.Platform.Calls.size();
      if (cmd == "tick") {
        h.Tick();
      } else if (cmd == "dblclick") {
        h.DblClick();
      } else if (cmd == "paint") {
        h.Paint();
      } else {
        const auto code = static_cast<int16_t>(Integer(w[1], INT16_MIN, INT16_MAX));
        if (cmd == "keydown") h.KeyDown(code);
        if (cmd == "keyup") h.KeyUp(code);
        if (cmd == "mousedown") h.MouseDown(code);
        if (cmd == "mouseup") h.MouseUp(code);
      }
      std::cout << Status(h, w.size() == 1 ? cmd : cmd + ' ' + w[1], first) << '\n';
    } catch (const BadLine& bad) {
      std::cout.flush();
      std::cerr << "replay: line " << lineNumber << ": " << bad.Why << '\n';
      return 1;
    } catch (const OutOfRandomValues&) {
      std::cout.flush();
      std::cerr << "replay: line " << lineNumber << ": out of random values\n";
      return 2;
    }
  }
  if (!std::cin.eof() && !h.Closed()) {
    std::cerr << "replay: line " << lineNumber + 1 << ": unreadable input\n";
    return 1;
  }
  // A replay of nothing but values still shows the start-up.
  if (!loaded) {
    try {
      load();
    } catch (const OutOfRandomValues&) {
      std::cerr << "replay: line " << lineNumber << ": out of random values\n";
      return 2;
    }
  }
  return 0;
}
