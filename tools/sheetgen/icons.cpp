// The window icon: a pink-red worm curled into an S on a transparent ground.
// The large sizes are rendered as a chain of shaded balls along the S; the
// small ones are drawn pixel by pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "draw.h"

namespace {

constexpr double Pi = std::numbers::pi;
const Rgb White = Hex(255, 255, 255);

// The S is two circular arcs of the same radius, one above the other, each
// turned through 280 degrees; the head ends the upper arc on the right and the
// tail ends the lower arc on the left.
constexpr double ArcRadius = 0.19, UpperY = 0.31, LowerY = 0.69;
constexpr double Sweep = 280.0 / 180.0 * Pi, HeadAngle = 10.0 / 180.0 * Pi;

struct Rgba {
  Rgb C;
  double A = 0;
};

// The nearest point of the S to (x, y): its distance and where it lies along
// the worm, s from 0 at the head to 1 at the tail.
void Nearest(double x, double y, double& distance, double& s) {
  distance = 1e9;
  for (int arc = 0; arc < 2; ++arc) {
    const double cy = arc == 0 ? UpperY : LowerY;
    // Each arc as angle = start + direction * t, t from 0 to Sweep.
    const double start = arc == 0 ? HeadAngle : -Pi / 2, direction = arc == 0 ? -1 : 1;
    double t = direction * (std::atan2(y - cy, x - 0.5) - start);
    t = std::fmod(std::fmod(t, 2 * Pi) + 2 * Pi, 2 * Pi);
    // Outside the arc's range, the nearer end holds.
    if (t > Sweep) t = t - Sweep < 2 * Pi - t ? Sweep : 0;
    const double a = start + direction * t;
    const double d =
        std::hypot(x - (0.5 + ArcRadius * std::cos(a)), y - (cy + ArcRadius * std::sin(a)));
    if (d < distance) distance = d, s = (arc + t / Sweep) / 2;
  }
}

double BodyRadius(double s) {
  return 0.105 - 0.035 * s;
}

// The worm at one point of the unit square: a ringed tube, round at both ends,
// with a face on the head.
Rgba WormSample(double x, double y, int size) {
  // Outlines and eyes keep a least size in pixels, so small icons stay crisp.
  const double rim = std::max(0.014, 1.2 / size), eye = std::max(0.03, 2.6 / size);
  double d = 0, s = 0;
  Nearest(x, y, d, s);
  const double r = BodyRadius(s);
  Rgba out;
  if (d < r) {
    // The point on the S nearest to (x, y), to light the tube across its width.
    const double a = s < 0.5 ? HeadAngle - Sweep * (s * 2) : -Pi / 2 + Sweep * (s * 2 - 1);
    const double qx = 0.5 + ArcRadius * std::cos(a);
    const double qy = (s < 0.5 ? UpperY : LowerY) + ArcRadius * std::sin(a);
    const Shade sh = SphereShade(x, y, qx, qy, r, 20);
    // Rings a segment apart, each slightly swollen in its middle.
    const double length = s * Sweep * ArcRadius * 2;
    const double ring = std::fmod(length / 0.052, 1.0);
    const double swell = 0.78 + 0.22 * std::sin(ring * Pi);
    Rgb c = Mix(Hex(140, 18, 48), Hex(252, 104, 134), sh.Diffuse * swell);
    c = Mix(c, Hex(255, 232, 238), sh.Gloss * 0.8);
    if (d > r - rim) c = Hex(104, 14, 40);
    out = {c, 1};
  }
  // The head: a ball over the body's first end, facing down the page.
  const double hx = 0.5 + ArcRadius * std::cos(HeadAngle),
               hy = UpperY + ArcRadius * std::sin(HeadAngle);
  const double hr = 0.118, dh = std::hypot(x - hx, y - hy) - hr;
  if (dh < 0) {
    const Shade sh = SphereShade(x, y, hx, hy, hr, 20);
    Rgb c = Mix(Hex(150, 20, 52), Hex(255, 118, 146), sh.Diffuse);
    c = Mix(c, Hex(255, 236, 240), sh.Gloss * 0.85);
    if (dh > -rim) c = Hex(104, 14, 40);
    for (double ex : {-0.042, 0.042}) {
      const double de = std::hypot(x - (hx + ex), y - (hy + 0.012)) - eye;
      if (de < 0) c = de > -rim * 0.7 ? Hex(70, 10, 30) : White;
      if (std::hypot(x - (hx + ex * 0.9), y - (hy + 0.012 + eye * 0.33)) < eye * 0.47)
        c = Hex(24, 6, 16);
      if (size >= 128 &&
          std::hypot(x - (hx + ex * 0.9 - eye * 0.2), y - (hy + 0.012 + eye * 0.1)) < eye * 0.17)
        c = White;
    }
    const double smile = std::abs(std::hypot(x - hx, y - (hy + 0.03)) - 0.045);
    if (smile < rim * 0.6 && y > hy + 0.058) c = Hex(100, 10, 36);
    out = {c, 1};
  }
  return out;
}

// The small icons are pixel maps: a letter per pixel for the worm's inside,
// its dark outline added all round. '.' is the transparent ground.
//   L highlight, P lit, R body, D shade, W eye white, E pupil, M mouth.
Rgb MapColour(char ch) {
  switch (ch) {
    case 'L':
      return Hex(255, 200, 214);
    case 'P':
      return Hex(250, 120, 148);
    case 'R':
      return Hex(228, 62, 96);
    case 'D':
      return Hex(172, 30, 62);
    case 'W':
      return Hex(255, 255, 255);
    case 'E':
      return Hex(28, 6, 16);
    case 'M':
      return Hex(110, 12, 38);
    default:
      return Hex(90, 10, 34);  // the outline
  }
}

constexpr std::array<const char*, 16> Map16{
    "................",  //
    "......LLPPPR....",  //
    "....PPRRRRRWE...",  //
    "...PRD....DDD...",  //
    "...PR...........",  //
    "...PR...........",  //
    "...RRP..........",  //
    "....DRPPPPRR....",  //
    ".....DDDDRRRD...",  //
    "...........RD...",  //
    "...........RD...",  //
    "...........RD...",  //
    "...PR.....RRD...",  //
    "...DRRRRRRRD....",  //
    "....DDDDDDD.....",  //
    "................",  //
};

// At 32 pixels the map gives the worm's shape, its highlights and its face;
// the 'R' pixels take light on their upper-left and shade on their lower-right edges.
constexpr std::array<const char*, 32> Map32{
    "................................",  //
    "..............RRRR..............",  //
    "............RRLLRRRRR...........",  //
    "..........RRLLRRRRRRRR..........",  //
    ".........RRLRRRRRRRRRRR.........",  //
    ".........RLRRRRRRRRRRRRR........",  //
    "........RRLRRRR..RRRRRRR........",  //
    "........RLRRR.....RRRRRR........",  //
    "........RLRRR......KKKKKK.......",  //
    ".......RRLRR.......RLLRRR.......",  //
    ".......RRRRR.......WWRWWR.......",  //
    "........RRRRR......WERWER.......",  //
    "........RRRRR......RRMMRR.......",  //
    "........RRRRRRR.....RRRR........",  //
    ".........RRRLLLRRRR.............",  //
    "..........RRRRLLLRRRR...........",  //
    "...........RRRRRRRRRRR..........",  //
    "............RRRRRRRRRRR.........",  //
    ".................RRRRRR.........",  //
    "...................RRRRR........",  //
    "....................RRRR........",  //
    ".........RR.........LRRR........",  //
    "........RRRR........LRRR........",  //
    "........RLRR........LRRR........",  //
    "........RRRRR......RLRRR........",  //
    ".........RRRRR....RRRRR.........",  //
    ".........RRRRLLLLRRRRRR.........",  //
    "..........RRRRRRRRRRRR..........",  //
    "...........RRRRRRRRRR...........",  //
    ".............RRRRRR.............",  //
    "................................",  //
    "................................",  //
};

template <size_t N>
IconImage FromMap(const std::array<const char*, N>& map, bool shadeEdges) {
  const int size = static_cast<int>(N);
  auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < size && y < size && map[y][x] != '.';
  };
  IconImage icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      char ch = map[y][x];
      if (ch == '.') {
        bool near = false;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) near |= inside(x + i, y + j);
        }
        if (!near) continue;
        ch = 'K';
      } else if (shadeEdges && ch == 'R') {
        if (!inside(x + 1, y + 1) || !inside(x, y + 1) || !inside(x + 1, y))
          ch = 'D';
        else if (!inside(x - 1, y - 1) || !inside(x, y - 1) || !inside(x - 1, y))
          ch = 'P';
      }
      const Rgb c = MapColour(ch);
      uint8_t* p = &icon.Rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = ToByte(c.R), p[1] = ToByte(c.G), p[2] = ToByte(c.B), p[3] = 255;
    }
  }
  return icon;
}

}  // namespace

IconImage DrawIcon(int size) {
  if (size == 16) return FromMap(Map16, false);
  if (size == 32) return FromMap(Map32, true);
  IconImage icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  const int n = size <= 64 ? 8 : 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum;
      double alpha = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const Rgba s = WormSample((x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size, size);
          sum = sum + s.C * s.A;
          alpha += s.A;
        }
      }
      uint8_t* p = &icon.Rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[3] = ToByte(alpha / (n * n));
      if (p[3] > 0) {
        const Rgb c = sum * (1 / alpha);
        p[0] = ToByte(c.R), p[1] = ToByte(c.G), p[2] = ToByte(c.B);
      }
    }
  }
  return icon;
}
