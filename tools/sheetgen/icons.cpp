// The window icon: a pink-red worm curled into an S on a transparent ground.
// The large sizes are rendered as a chain of shaded balls along the S; the
// small ones are drawn pixel by pixel.
#include <cmath>
#include <numbers>

#include "draw.h"

namespace {

constexpr double Pi = std::numbers::pi;
const Rgb White = Hex(255, 255, 255);

// A point along the S, s from 0 (the head, upper right) to 1 (the tail, lower left).
void SPoint(double s, double& x, double& y) {
  const double rx = 0.235, ry = 0.19, sweep = 280.0 / 180.0 * Pi;
  if (s < 0.5) {
    const double a = 10.0 / 180.0 * Pi - sweep * (s / 0.5);
    x = 0.5 + rx * std::cos(a);
    y = 0.31 + ry * std::sin(a);
  } else {
    const double a = -Pi / 2 + sweep * ((s - 0.5) / 0.5);
    x = 0.5 + rx * std::cos(a);
    y = 0.69 + ry * std::sin(a);
  }
}

struct Rgba {
  Rgb c;
  double a = 0;
};

// The worm at one point of the unit square.
Rgba WormSample(double x, double y) {
  constexpr int Balls = 26;
  Rgba out;
  // Tail first, so each ball nearer the head lies over the one behind it.
  for (int i = Balls - 1; i >= 0; --i) {
    const double s = static_cast<double>(i) / (Balls - 1);
    double bx, by;
    SPoint(s, bx, by);
    const double r = 0.112 - 0.04 * s;
    const double d = std::hypot(x - bx, y - by) - r;
    if (d >= 0) continue;
    const Shade sh = SphereShade(x, y, bx, by, r, 22);
    Rgb c = Mix(Hex(150, 20, 50), Hex(250, 96, 126), sh.diffuse);
    c = Mix(c, Hex(255, 235, 240), sh.specular * 0.85);
    if (d > -r * 0.16) c = Hex(110, 14, 40);
    out = {c, 1};
  }
  // The head's eyes and mouth.
  double hx, hy;
  SPoint(0, hx, hy);
  for (double ex : {-0.04, 0.045}) {
    const double d = std::hypot(x - (hx + ex), y - (hy - 0.03)) - 0.032;
    if (d < 0) out.c = d > -0.012 ? Hex(60, 10, 30) : White;
    if (std::hypot(x - (hx + ex + 0.008), y - (hy - 0.025)) < 0.015) out.c = Hex(30, 8, 20);
  }
  const double mouth = std::abs(std::hypot(x - hx, y - (hy + 0.005)) - 0.05);
  if (mouth < 0.008 && y > hy + 0.03) out.c = Hex(100, 10, 36);
  return out;
}

}  // namespace

IconImage DrawIcon(int size) {
  IconImage icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  const int n = size <= 64 ? 8 : 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum;
      double alpha = 0;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          const Rgba s = WormSample((x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size);
          sum = sum + s.c * s.a;
          alpha += s.a;
        }
      }
      uint8_t* p = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[3] = ToByte(alpha / (n * n));
      if (p[3] > 0) {
        const Rgb c = sum * (1 / alpha);
        p[0] = ToByte(c.r), p[1] = ToByte(c.g), p[2] = ToByte(c.b);
      }
    }
  }
  return icon;
}
