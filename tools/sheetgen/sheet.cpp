// The 496 x 32 sprite sheet: twelve obstacles, four target frames, the worm's
// segment and its mask, and the spare strip. The picture is the collision map,
// so after drawing, every pixel is forced onto the game's rules: pure black or
// clearly lit, never a stray near-black.
#include <array>
#include <cmath>
#include <numbers>

#include "draw.h"
#include "game/sheet.h"

namespace {

constexpr double Pi = std::numbers::pi;
const Rgb Black{};
const Rgb White = Hex(255, 255, 255);
// The one near-black colour of the sheet: blue 15.
const Rgb NearBlack = Hex(0, 0, 15);

// Band 0 -----------------------------------------------------------------

Rgb SpikeBall(double x, double y) {
  const double cx = 16, cy = 16;
  const double r = std::hypot(x - cx, y - cy);
  Layers l;
  // Eight short spikes: the four straight ones just touch the cell's edges.
  for (int k = 0; k < 8; ++k) {
    const double t = k * Pi / 4;
    const double tip = k % 2 == 0 ? 16.6 : 15.8;
    const double ux = std::cos(t), uy = std::sin(t), vx = -uy, vy = ux;
    const double base = 8.4, half = 4.4;
    const std::vector<double> tri{cx + ux * tip,
                                  cy + uy * tip,
                                  cx + ux * base + vx * half,
                                  cy + uy * base + vy * half,
                                  cx + ux * base - vx * half,
                                  cy + uy * base - vy * half};
    const double d = Polygon(x, y, tri);
    // Lit on the side that faces the light.
    const double side = ((x - cx) * vx + (y - cy) * vy) * (vx * -0.6 + vy * -0.8) > 0 ? 1 : 0;
    const double along = Clamp01((r - base) / (tip - base));
    const Rgb fill = Mix(Hex(110, 190, 40), Hex(230, 255, 150), 0.15 + 0.5 * side + 0.35 * along);
    l.Paint(d, fill, Hex(30, 96, 24), 0.75);
  }
  const double radius = 11.0;
  const double d = Circle(x, y, cx, cy, radius);
  if (d < 0) {
    const Shade s = SphereShade(x, y, cx, cy, radius);
    Rgb body = Mix(Hex(18, 80, 16), Hex(70, 190, 40), s.Diffuse);
    body = Mix(body, Hex(230, 255, 200), s.Gloss * 0.9);
    // A few dimples across the skin.
    const double dim = std::sin(x * 1.9) * std::sin(y * 1.9);
    body = body * (0.92 + 0.08 * dim);
    l.Paint(d, body, Hex(16, 60, 14), 1.0);
  }
  return l.C;
}

Rgb SteelBlock(double x, double y) {
  const double e = std::min({x, y, 32 - x, 32 - y});
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (e < 1) return Hex(52, 56, 64);
  if (e < 4) {
    // The bevel: which edge is nearest decides its light.
    if (y <= x && y <= 32 - x && y <= 32 - y)
      return Mix(Hex(236, 240, 246), Hex(200, 205, 214), (e - 1) / 3);
    if (x <= y && x <= 32 - y) return Mix(Hex(205, 210, 220), Hex(172, 177, 188), (e - 1) / 3);
    if (32 - y <= x && 32 - y <= 32 - x)
      return Mix(Hex(76, 80, 90), Hex(104, 108, 118), (e - 1) / 3);
    return Mix(Hex(92, 96, 106), Hex(120, 124, 134), (e - 1) / 3);
  }
  // The face: a brushed grey, a little lighter to the upper left.
  const double grain = Hash(0, iy, 7) * 0.06 + Hash(ix / 3, iy, 8) * 0.03;
  Rgb face = Mix(Hex(170, 175, 186), Hex(118, 122, 134), Clamp01((x + y - 8) / 48));
  face = face * (0.96 + grain);
  if (e < 5) face = face * 0.86;  // the groove inside the bevel
  const std::array<double, 4> rx{8.5, 23.5, 8.5, 23.5}, ry{8.5, 8.5, 23.5, 23.5};
  for (int k = 0; k < 4; ++k) {
    const double dr = Circle(x, y, rx[k], ry[k], 2.6);
    if (dr < 0) {
      const Shade s = SphereShade(x, y, rx[k], ry[k], 2.6, 12);
      Rgb rivet = Mix(Hex(70, 74, 84), Hex(200, 204, 214), s.Diffuse);
      rivet = Mix(rivet, White, s.Gloss);
      return dr > -0.7 ? Hex(48, 52, 60) : rivet;
    }
    // Each rivet casts a small shadow down and to the right.
    if (Circle(x, y, rx[k] + 0.9, ry[k] + 0.9, 2.6) < 0) face = face * 0.7;
  }
  return face;
}

Rgb Fireball(double x, double y) {
  const double cx = 16, cy = 16;
  const double a = std::atan2(y - cy, x - cx), r = std::hypot(x - cx, y - cy);
  // Tongues of flame: the rim swells every 45 degrees, reaching the cell's edges.
  const double radius = 14.2 + 2.4 * std::pow(0.5 + 0.5 * std::cos(8 * a), 1.5);
  const double t = r / radius;
  if (t > 1) return Black;
  const std::vector<Rgb> stops{Hex(255, 255, 255), Hex(255, 252, 200), Hex(255, 236, 80),
                               Hex(255, 180, 30),  Hex(250, 110, 15),  Hex(220, 40, 10),
                               Hex(140, 18, 8)};
  // A gentle swirl in the flame so it is not a flat gradient.
  const double flicker = 0.05 * std::sin(5 * a + r * 0.7);
  return Ramp(stops, std::pow(Clamp01(t + flicker), 1.15));
}

// Band 1 -----------------------------------------------------------------

Rgb SpiralSwirl(double x, double y) {
  const double cx = 16, cy = 16, radius = 16.4;
  const double d = Circle(x, y, cx, cy, radius);
  if (d >= 0) return Black;
  const double a = std::atan2(y - cy, x - cx), r = std::hypot(x - cx, y - cy);
  const double phase = 2 * a - r * 0.55;
  const double s = std::sin(phase);
  const Shade sh = SphereShade(x, y, cx, cy, radius, 16);
  Rgb yellow = Mix(Hex(200, 150, 20), Hex(255, 230, 70), sh.Diffuse);
  Rgb brown = Mix(Hex(70, 36, 10), Hex(140, 80, 30), sh.Diffuse);
  Rgb c = s > 0.15 ? yellow : (s > -0.15 ? Mix(brown, yellow, 0.45) : brown);
  c = Mix(c, White, sh.Gloss * 0.7);
  if (d > -1.0) c = Hex(60, 30, 8);
  return c;
}

Rgb CheckerSphere(double x, double y) {
  const double cx = 16, cy = 16, radius = 16.3;
  const double d = Circle(x, y, cx, cy, radius);
  if (d >= 0) return Black;
  const double nx = (x - cx) / radius, ny = (y - cy) / radius;
  const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
  // Tip the sphere towards the viewer so the squares curve over it.
  const double tilt = 0.45;
  const double y2 = ny * std::cos(tilt) - nz * std::sin(tilt);
  const double z2 = ny * std::sin(tilt) + nz * std::cos(tilt);
  const double lon = std::atan2(nx, z2) + 0.3, lat = std::asin(std::clamp(y2, -1.0, 1.0));
  const int cell =
      static_cast<int>(std::floor(lon / (Pi / 4))) + static_cast<int>(std::floor(lat / (Pi / 6)));
  const Shade s = SphereShade(x, y, cx, cy, radius, 30);
  const bool blue = (cell & 1) != 0;
  Rgb c = blue ? Mix(Hex(16, 30, 110), Hex(50, 110, 240), s.Diffuse)
               : Mix(Hex(120, 90, 10), Hex(255, 225, 50), s.Diffuse);
  // The bright centre.
  const double glow = std::exp(-(nx * nx + ny * ny) * 7);
  c = Mix(c, Hex(255, 255, 230), glow * 0.55 + s.Gloss * 0.6);
  if (d > -1.0) c = Hex(20, 24, 70);
  return c;
}

Rgb Grapes(double x, double y) {
  Layers l;
  // The stem and a leaf at the top.
  l.Paint(Capsule(x, y, 16, 6, 18.5, 0.6, 1.3), Hex(110, 70, 30), Hex(60, 36, 14), 0.6);
  {
    const double lx = x - 24, ly = y - 3.5;
    const double u = lx * 0.9 + ly * 0.44, v = -lx * 0.44 + ly * 0.9;
    const double d = Ellipse(u, v, 0, 0, 7.6, 3.2);
    const double vein = std::abs(v) < 0.45 ? 0.7 : 1.0;
    l.Paint(d, Mix(Hex(40, 120, 30), Hex(110, 200, 60), Clamp01(0.6 - v * 0.2)) * vein,
            Hex(20, 60, 16), 0.8);
  }
  struct Grape {
    double X, Y;
  };
  const std::array<Grape, 10> grapes{{{4.8, 9.6},
                                      {12.6, 8.8},
                                      {20.4, 9.4},
                                      {27.2, 10.4},
                                      {8.6, 16.4},
                                      {16.6, 16.2},
                                      {24.2, 17.2},
                                      {12.4, 23.2},
                                      {20.4, 23.6},
                                      {16.4, 27.6}}};
  const double radius = 4.75;
  for (const Grape& g : grapes) {
    const double d = Circle(x, y, g.X, g.Y, radius);
    if (d < 0) {
      const Shade s = SphereShade(x, y, g.X, g.Y, radius, 30);
      Rgb c = Mix(Hex(60, 16, 80), Hex(160, 70, 200), s.Diffuse);
      c = Mix(c, Hex(250, 220, 255), s.Gloss);
      l.Paint(d, c, Hex(40, 10, 52), 0.85);
    }
  }
  return l.C;
}

// Band 2 -----------------------------------------------------------------

Rgb Shortcake(double x, double y) {
  Layers l;
  // The cut face: sponge, cream with strawberry halves, sponge, and cream on top.
  const std::vector<double> face{0.2, 14.5, 31.8, 12, 31.8, 31.8, 0.2, 31.8};
  const double dFace = Polygon(x, y, face);
  if (dFace < 0) {
    const double top = 14.5 - (x - 0.2) * (2.5 / 31.6);
    const double h = y - top;  // depth below the top edge
    Rgb c;
    if (h < 4.2) {
      c = Mix(Hex(255, 255, 250), Hex(230, 228, 236), h / 4.2);
    } else if (h < 8.6) {
      c = Mix(Hex(250, 210, 110), Hex(220, 170, 70), (h - 4.2) / 4.4);
      if (Hash(static_cast<int>(x), static_cast<int>(y), 3) > 0.8) c = c * 0.88;
    } else if (h < 12.6) {
      c = Hex(250, 248, 240);
      for (double sx : {4.5, 12.5, 20.5, 28.5}) {
        const double ds = Ellipse(x, y, sx, top + 10.6, 3.1, 1.9);
        if (ds < 0)
          c = ds > -0.6 ? Hex(180, 20, 30)
                        : Mix(Hex(230, 50, 60), Hex(255, 150, 150), Clamp01(-ds / 2.2));
      }
    } else {
      c = Mix(Hex(245, 200, 100), Hex(200, 150, 60), (h - 12.6) / 6);
      if (Hash(static_cast<int>(x), static_cast<int>(y), 4) > 0.8) c = c * 0.88;
    }
    l.Paint(dFace, c, Hex(120, 80, 50), 0.9);
  }
  // The top of the slice, seen from above: a wedge of cream.
  const std::vector<double> topFace{0.2, 14.5, 22, 6.5, 31.8, 12};
  const double dTop = Polygon(x, y, topFace);
  l.Paint(dTop, Mix(Hex(255, 255, 255), Hex(226, 224, 232), Clamp01((x - 4) / 30)),
          Hex(150, 140, 150), 0.8);
  // A dollop of cream and a strawberry on top.
  l.Paint(Ellipse(x, y, 18.5, 9.2, 5.0, 2.6), Hex(255, 255, 255), Hex(170, 160, 170), 0.8);
  {
    const double bx = 18.5, by = 4.6;
    // A rounded heart: wide at the top, pointed below.
    const double k = Clamp01((y - (by - 3.6)) / 8);
    const double half = 4.2 * std::sqrt(std::max(0.0, 1 - std::pow(2 * k - 0.7, 2) / 1.69));
    const double d = std::max(std::abs(x - bx) - half, std::max(by - 3.8 - y, y - (by + 4.6)));
    const Shade s = SphereShade(x, y, bx, by + 0.4, 4.6, 20);
    Rgb c = Mix(Hex(150, 10, 20), Hex(240, 40, 50), s.Diffuse);
    c = Mix(c, White, s.Gloss * 0.8);
    const int sx = static_cast<int>(std::floor(x * 1.3)),
              sy = static_cast<int>(std::floor(y * 1.1));
    if ((sx + sy) % 3 == 0 && Hash(sx, sy, 5) > 0.5) c = Hex(255, 225, 120);
    l.Paint(d, c, Hex(110, 8, 16), 0.8);
    // The green calyx.
    l.Paint(Ellipse(x, y, bx, by - 3.3, 3.3, 1.2), Hex(60, 170, 50), Hex(20, 80, 20), 0.5);
    l.Paint(Capsule(x, y, bx, by - 3.6, bx + 0.6, 0.2, 0.7), Hex(50, 140, 40));
  }
  return l.C;
}

Rgb ChocolateBar(double x, double y) {
  Layers l;
  // The chocolate: squares on a darker bed, a corner bitten off.
  const double dBar = std::max(Box(x, y, 5.2, 0, 26.8, 20), -Circle(x, y, 27.5, -0.5, 4.2));
  if (dBar < 0) {
    Rgb c = Hex(74, 36, 16);
    const double gx = std::fmod(x - 5.2, 10.8), gy = std::fmod(y + 1.6, 8.4);
    if (gx > 1.3 && gx < 9.5 && gy > 1.3 && gy < 7.3) {
      // A raised square: light on its upper-left bevel, dark on the lower right.
      if (gx < 2.5 || gy < 2.5)
        c = Hex(160, 98, 56);
      else if (gx > 8.3 || gy > 6.1)
        c = Hex(56, 26, 10);
      else
        c = Mix(Hex(126, 70, 36), Hex(104, 54, 26), Clamp01((gx + gy - 4) / 10));
    }
    l.Paint(dBar, c, Hex(46, 20, 8), 0.9);
  }
  // The silver wrapper, torn in a zigzag along its top, crumpled into facets.
  const double zig = std::abs(std::fmod(x + 40, 4.0) - 2.0);
  const double tear = 14.2 + zig * 1.1 + 0.6 * std::sin(x * 0.9);
  const double dFoil = std::max(Box(x, y, 0.1, 0, 31.9, 31.9), tear - y);
  if (dFoil < 0) {
    // Creases at three angles; foil shines hard, so the ramp is steep.
    const double v = 0.5 + 0.26 * std::sin(0.62 * x + 0.35 * y) +
                     0.2 * std::sin(-0.3 * x + 0.8 * y + 1) +
                     0.12 * std::sin(1.1 * x - 0.5 * y + 2) - (x - 16) * 0.01;
    Rgb c = Mix(Hex(104, 110, 124), Hex(246, 248, 252), Smooth(0.25, 0.8, v));
    // A paper band round the lower part of the wrapper.
    if (y > 24.6 && y < 29.8) {
      c = Mix(Hex(140, 18, 26), Hex(226, 44, 52), Clamp01(1 - std::abs(x - 11) / 18));
      if (y > 26.6 && y < 27.8) c = Hex(244, 206, 90);
    }
    l.Paint(dFoil, c, Hex(66, 70, 80), 0.9);
  }
  return l.C;
}

Rgb CoffeeCup(double x, double y) {
  Layers l;
  // The saucer.
  const double dSaucer = Ellipse(x, y, 16, 26.6, 15.2, 4.4);
  if (dSaucer < 0) {
    const double shade = Clamp01((y - 22.5) / 8);
    l.Paint(dSaucer, Mix(Hex(250, 250, 255), Hex(160, 164, 180), shade), Hex(90, 94, 110), 0.9);
    l.Paint(Ellipse(x, y, 16, 25.8, 9.5, 2.2), Hex(200, 204, 216));
  }
  // The handle, a ring to the right.
  const double ring = std::abs(Ellipse(x, y, 24.4, 17.4, 4.6, 4.2)) - 1.3;
  if (x > 22) l.Paint(ring, Hex(236, 236, 244), Hex(100, 104, 120), 0.7);
  // The cup: a white cylinder tapering to its foot, lit from the left.
  const double top = 10.8, bottom = 26;
  const double t = Clamp01((y - top) / (bottom - top));
  const double half = 9.0 - 2.3 * t * t;
  // Straight sides, a rounded foot.
  const double foot = std::min(y - (bottom - 1.6), Ellipse(x, y, 16, bottom - 1.6, half, 1.8));
  const double dCup = std::max({std::abs(x - 16) - half, top - y, foot});
  const double u = (x - 16) / half;
  const Rgb body =
      Mix(Hex(255, 255, 255), Hex(150, 154, 172), Clamp01(0.5 + 0.6 * u + 0.15 * u * u));
  l.Paint(dCup, body, Hex(90, 94, 112), 0.9);
  // The rim, and the coffee inside it.
  const double dRim = Ellipse(x, y, 16, top, 9.0, 2.4);
  l.Paint(dRim, Hex(240, 242, 250), Hex(100, 104, 120), 0.7);
  l.Paint(Ellipse(x, y, 16, top + 0.3, 7.6, 1.6),
          Mix(Hex(110, 60, 30), Hex(70, 34, 16), Clamp01((x - 9) / 14)));
  // Two wisps of steam.
  for (int k = 0; k < 2; ++k) {
    const double sx = 13 + 6 * k + 1.3 * std::sin(y * 0.9 + k * 2);
    if (y > 1.4 && y < 7.6 && std::abs(x - sx) < 0.7)
      l.Paint(-1, Mix(Hex(200, 200, 210), Hex(120, 120, 130), (y - 1) / 7));
  }
  return l.C;
}

// Band 3 -----------------------------------------------------------------

Rgb Ghost(double x, double y) {
  const double cx = 16;
  // The body: a dome over a skirt with three scallops at the hem.
  const double hem = 25.2 + 1.6 * std::cos((x - cx) * 2 * Pi / 6.6);
  const double dDome = Circle(x, y, cx, 13, 9.4);
  const double dSkirt = std::max(std::abs(x - cx) - 9.4, std::max(13 - y, y - hem));
  const double d = std::min(dDome, dSkirt);
  Rgb c = NearBlack;
  if (d < 2.4 && d >= 0) {
    // The glow around it fades into the dark square.
    c = Mix(NearBlack, Hex(30, 70, 200), std::pow(1 - d / 2.4, 2) * 0.85);
  }
  if (d < 0) {
    const double depth = Clamp01(-d / 7);
    c = Mix(Hex(60, 120, 250), Hex(200, 235, 255), depth);
    c = Mix(c, White, Smooth(0.5, 1, 1 - Circle(x, y, 12.5, 9.5, 0) / 4) * 0.6);
    if (d > -1.0) c = Hex(40, 90, 230);
    // Eyes and a small round mouth, hollow to the dark behind.
    const double eye =
        std::min(Ellipse(x, y, 12.6, 13.2, 1.6, 2.4), Ellipse(x, y, 19.4, 13.2, 1.6, 2.4));
    if (eye < 0) c = Hex(16, 24, 90);
    if (Ellipse(x, y, 16, 19.3, 1.7, 1.3) < 0) c = Hex(20, 30, 100);
  }
  return c;
}

Rgb Pumpkin(double x, double y) {
  Layers l;
  // Green leaves behind it, spreading to the sides and the bottom.
  auto leaf = [&](double bx, double by, double ang, double len, double wid) {
    const double ux = std::cos(ang), uy = std::sin(ang);
    const double u = (x - bx) * ux + (y - by) * uy, v = -(x - bx) * uy + (y - by) * ux;
    const double d = Ellipse(u, v, len / 2, 0, len / 2, wid);
    const double vein = std::abs(v) < 0.4 ? 0.72 : 1.0;
    l.Paint(d, Mix(Hex(30, 110, 30), Hex(90, 190, 60), Clamp01(0.5 - v / wid * 0.5)) * vein,
            Hex(14, 56, 14), 0.8);
  };
  leaf(16, 27, Pi * 0.96, 16.4, 4.2);
  leaf(16, 27, Pi * 0.04, 16.4, 4.2);
  leaf(16, 25, Pi * 0.5, 7.4, 3.6);
  // The stem.
  l.Paint(Capsule(x, y, 16, 7, 17.6, 1, 1.5), Hex(110, 130, 40), Hex(50, 60, 16), 0.7);
  // The pumpkin, ribbed, lit from the upper left.
  const double cx = 16, cy = 16.6, rx = 13.2, ry = 10.2;
  const double d = Ellipse(x, y, cx, cy, rx, ry);
  if (d < 0) {
    const Shade s = SphereShade(x, y, cx, cy, rx, 18);
    const double rib = std::pow(std::abs(std::sin((x - cx) / rx * 2.3)), 0.6);
    Rgb c = Mix(Hex(150, 50, 6), Hex(255, 150, 30), s.Diffuse * (0.6 + 0.4 * rib));
    c = Mix(c, Hex(255, 230, 170), s.Gloss * 0.5);
    // The carved face, lit by the candle inside.
    const std::vector<double> eyeL{8.2, 15.6, 11, 10.8, 13.6, 15.6};
    const std::vector<double> eyeR{18.4, 15.6, 21, 10.8, 23.8, 15.6};
    const std::vector<double> nose{14.6, 18.6, 16, 16.4, 17.4, 18.6};
    const std::vector<double> mouth{7,  19.6, 10,   21,   12.4, 19.8, 14.4, 21.6,
                                    16, 20.2, 17.6, 21.6, 19.6, 19.8, 22,   21,
                                    25, 19.6, 22.4, 24.8, 16,   25.8, 9.6,  24.8};
    const double carve = std::min(
        {Polygon(x, y, eyeL), Polygon(x, y, eyeR), Polygon(x, y, nose), Polygon(x, y, mouth)});
    if (carve < 0)
      c = Mix(Hex(255, 190, 40), Hex(255, 250, 170), Clamp01(-carve / 1.6));
    else if (carve < 0.7)
      c = Hex(110, 36, 4);
    l.Paint(d, c, Hex(100, 34, 4), 0.9);
  }
  return l.C;
}

Rgb SkullAt(double x, double y) {
  Layers l;
  const double cx = 16;
  const double dCran = Circle(x, y, cx, 12.8, 10.6);
  const double dJaw = RoundBox(x, y, 9.4, 17, 22.6, 29.4, 3);
  const double dCheek = RoundBox(x, y, 6.2, 14, 25.8, 23.4, 4.5);
  const double d = std::min({dCran, dJaw, dCheek});
  if (d < 0) {
    const Shade s = SphereShade(x, y, cx, 12.5, 13, 14);
    Rgb c = Mix(Hex(110, 108, 104), Hex(232, 228, 218), s.Diffuse);
    c = Mix(c, White, s.Gloss * 0.5);
    // Teeth: a row of pegs across the jaw.
    if (y > 24.2 && y < 28.6) {
      const double gap = std::fmod(x - 10.2, 2.9);
      c = gap < 0.7 ? Hex(80, 78, 74)
                    : Mix(Hex(210, 206, 196), Hex(160, 156, 148), (y - 24.2) / 4.4);
    }
    // The nose, an upside-down heart.
    const std::vector<double> nose{16, 22.2, 14.2, 19.6, 15.2, 18.4,
                                   16, 19.2, 16.8, 18.4, 17.8, 19.6};
    if (Polygon(x, y, nose) < 0) c = Hex(44, 40, 40);
    // The sockets, each with a glowing red eye.
    for (double ex : {11.6, 20.4}) {
      const double ds = Ellipse(x, y, ex, 15.2, 3.6, 3.2);
      if (ds < 0) {
        c = Hex(40, 30, 30);
        const double r = std::hypot(x - ex, (y - 15.4) * 1.1);
        if (r < 2.7)
          c = Mix(Hex(255, 240, 160),
                  Mix(Hex(255, 40, 20), Hex(120, 16, 10), Clamp01((r - 1.4) / 1.3)),
                  Smooth(0.4, 1.4, r));
      }
    }
    l.Paint(d, c, Hex(60, 58, 56), 0.9);
  }
  return l.C;
}

// The skull drawn a little larger than its design, keeping clear of three edges.
Rgb Skull(double x, double y) {
  return SkullAt(16 + (x - 16) / 1.12, 16 + (y - 16.4) / 1.12);
}

// Targets and the segment ----------------------------------------------

// One frame of the golden swirl: three arms, so a quarter of their 120-degree
// symmetry per frame makes the four frames loop seamlessly.
Rgb Swirl(double x, double y, int frame) {
  const double cx = 12, cy = 12, radius = 12.35;
  const double d = Circle(x, y, cx, cy, radius);
  if (d >= 0) return Black;
  const double a = std::atan2(y - cy, x - cx), r = std::hypot(x - cx, y - cy);
  const double turn = frame * (2 * Pi / 3) / 4;
  const double phase = 3 * (a - turn) + r * 0.62;
  const double s = std::cos(phase);
  Rgb c = Hex(92, 48, 12);           // dark brown between the arms
  if (s > -0.2) c = Hex(58, 26, 6);  // a darker seam along each arm
  if (s > 0.05) c = Mix(Hex(236, 118, 16), Hex(255, 240, 110), Smooth(0.3, 0.85, s));
  // A bright hub and a little light from the upper left.
  c = Mix(c, Hex(255, 250, 200), std::exp(-r * r / 5));
  const Shade sh = SphereShade(x, y, cx, cy, radius, 20);
  c = c * (0.72 + 0.38 * sh.Diffuse);
  if (d > -0.9) c = Hex(90, 44, 8);
  return c;
}

constexpr std::array<int, 16> DiscRows{6, 8, 10, 12, 14, 16, 16, 16, 16, 16, 16, 14, 12, 10, 8, 6};

bool InDisc(int x, int y) {
  if (x < 0 || y < 0 || x >= 16 || y >= 16) return false;
  const int half = DiscRows[y] / 2;
  return x >= 8 - half && x < 8 + half;
}

// Near-black is not a colour of this sheet except where the game asks for it:
// a faint fringe drops to black.
void Settle(Image& img, int ox, int oy, int w, int h) {
  for (int y = oy; y < oy + h; ++y) {
    for (int x = ox; x < ox + w; ++x) {
      uint8_t* p = img.At(x, y);
      if (!IsLit(p[0], p[1], p[2])) p[0] = 0, p[1] = 0, p[2] = 0;
    }
  }
}

bool LitAt(const Image& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return IsLit(p[0], p[1], p[2]);
}

// The two balls of the first bands cast a faint blue shadow, a pixel deep, down
// and to the right of their outline: dark enough for the worm to cross.
void Shadow(Image& img, int ox) {
  for (int y = 1; y < 31; ++y) {
    for (int x = 1; x < 31; ++x) {
      const double a = std::atan2(y + 0.5 - 16, x + 0.5 - 16);
      if (LitAt(img, ox + x, y) || std::abs(a - Pi / 4) > 0.3) continue;
      if (LitAt(img, ox + x - 1, y) || LitAt(img, ox + x, y - 1)) {
        uint8_t* p = img.At(ox + x, y);
        p[0] = 0, p[1] = 0, p[2] = 15;
      }
    }
  }
}

// The ghost's square: every pixel either lit or exactly the near-black blue.
void SettleDark(Image& img, int ox, int oy, int w, int h) {
  for (int y = oy; y < oy + h; ++y) {
    for (int x = ox; x < ox + w; ++x) {
      uint8_t* p = img.At(x, y);
      if (!IsLit(p[0], p[1], p[2])) p[0] = 0, p[1] = 0, p[2] = 15;
    }
  }
}

}  // namespace

Image DrawSheet() {
  Image sheet(SheetWidth, SheetHeight);
  using Cell = Rgb (*)(double, double);
  const std::array<Cell, ObstacleCount> cells{SpikeBall,     SteelBlock, Fireball,  SpiralSwirl,
                                              CheckerSphere, Grapes,     Shortcake, ChocolateBar,
                                              CoffeeCup,     Ghost,      Pumpkin,   Skull};
  for (int k = 0; k < ObstacleCount; ++k) {
    const int left = ObstacleSize * k;
    Render(sheet, left, 0, ObstacleSize, ObstacleSize, cells[k]);
    if (k == 9) {
      SettleDark(sheet, left, 0, ObstacleSize, ObstacleSize);
    } else {
      Settle(sheet, left, 0, ObstacleSize, ObstacleSize);
      if (k == 0 || k == 4) Shadow(sheet, left);
    }
  }
  for (int f = 0; f < TargetFrames; ++f) {
    Render(sheet, TargetFrameLeft(f), 0, TargetSize, TargetSize,
           [f](double x, double y) { return Swirl(x, y, f); });
    Settle(sheet, TargetFrameLeft(f), 0, TargetSize, TargetSize);
  }
  // The spare strip.
  for (int y = SpareStripTop; y < SheetHeight; ++y) {
    for (int x = TargetLeft; x < SegmentLeft; ++x) sheet.Set(x, y, White);
  }
  // The segment: a glossy red ball on the exact disc, and its mask below it.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (!InDisc(x, y)) {
        sheet.Set(SegmentLeft + x, SegmentTop + y, Black);
        sheet.Set(SegmentLeft + x, SegmentMaskTop + y, White);
        continue;
      }
      const bool edge =
          !InDisc(x - 1, y) || !InDisc(x + 1, y) || !InDisc(x, y - 1) || !InDisc(x, y + 1);
      Rgb c;
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const Shade s = SphereShade(x + (i + 0.5) / 4, y + (j + 0.5) / 4, 8, 8, 8.3, 36);
          Rgb t = Mix(Hex(140, 14, 12), Hex(250, 44, 34), s.Diffuse);
          t = Mix(t, Hex(255, 150, 140), Smooth(0.05, 0.4, s.Gloss));
          t = Mix(t, White, Smooth(0.4, 0.8, s.Gloss));
          c = c + t * (1.0 / 16);
        }
      }
      // The rim: dark red-brown, a little lighter where the light falls.
      if (edge)
        c = Mix(Hex(104, 28, 20), Hex(150, 44, 30),
                SphereShade(x + 0.5, y + 0.5, 8, 8, 8.3).Diffuse);
      sheet.Set(SegmentLeft + x, SegmentTop + y, c);
      sheet.Set(SegmentLeft + x, SegmentMaskTop + y, Black);
    }
  }
  return sheet;
}
