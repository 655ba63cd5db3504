// Small drawing helpers for the picture generator: colours, signed distances,
// sphere shading and supersampled rendering of a shape function into pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
  double R = 0, G = 0, B = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.R + b.R, a.G + b.G, a.B + b.B};
}
inline Rgb operator*(Rgb a, double k) {
  return {a.R * k, a.G * k, a.B * k};
}
inline Rgb Mix(Rgb a, Rgb b, double t) {
  return a * (1 - t) + b * t;
}
// A colour from 0..255 channels.
inline Rgb Hex(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0};
}

inline double Clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
inline double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Picks a colour along a ramp of stops (t from 0 to 1, stops evenly spaced).
inline Rgb Ramp(const std::vector<Rgb>& stops, double t) {
  t = Clamp01(t) * static_cast<double>(stops.size() - 1);
  const size_t i = std::min(static_cast<size_t>(t), stops.size() - 2);
  return Mix(stops[i], stops[i + 1], t - static_cast<double>(i));
}

// Signed distances: negative inside.
inline double Circle(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) - r;
}
inline double Ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  // Not a true distance, but close enough near the outline for a 1-pixel rim.
  const double k = std::hypot((x - cx) / rx, (y - cy) / ry);
  return (k - 1) * std::min(rx, ry);
}
inline double Box(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = std::max(x0 - x, x - x1);
  const double dy = std::max(y0 - y, y - y1);
  return std::max(dx, dy) < 0 ? std::max(dx, dy) : std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
}
inline double RoundBox(double x, double y, double x0, double y0, double x1, double y1,
                       double radius) {
  return Box(x, y, x0 + radius, y0 + radius, x1 - radius, y1 - radius) - radius;
}
inline double Capsule(double x, double y, double ax, double ay, double bx, double by, double r) {
  const double px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
  const double h = Clamp01((px * vx + py * vy) / (vx * vx + vy * vy));
  return std::hypot(px - vx * h, py - vy * h) - r;
}
// A convex or concave polygon, given as x, y pairs.
inline double Polygon(double x, double y, const std::vector<double>& pts) {
  const size_t n = pts.size() / 2;
  double d = 1e9;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double ax = pts[2 * j], ay = pts[2 * j + 1], bx = pts[2 * i], by = pts[2 * i + 1];
    d = std::min(d, Capsule(x, y, ax, ay, bx, by, 0));
    if ((by > y) != (ay > y) && x < (ax - bx) * (y - by) / (ay - by) + bx) inside = !inside;
  }
  return inside ? -d : d;
}

// Light from up and to the left, a little in front.
struct Shade {
  double Diffuse;  // 0..1
  double Gloss;    // 0..1
  double Nz;       // facing the viewer, 0 at the rim
};
inline Shade SphereShade(double x, double y, double cx, double cy, double r,
                         double shininess = 24) {
  const double nx = (x - cx) / r, ny = (y - cy) / r;
  const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
  const double lx = -0.48, ly = -0.58, lz = 0.66;
  const double d = std::max(0.0, nx * lx + ny * ly + nz * lz);
  // Half vector between the light and the viewer.
  const double hl = std::hypot(std::hypot(lx, ly), lz + 1);
  const double h = std::max(0.0, (nx * lx + ny * ly + nz * (lz + 1)) / hl);
  return {d, std::pow(h, shininess), nz};
}

// An 8-bit RGB picture.
struct Image {
  int W = 0, H = 0;
  std::vector<uint8_t> Px;  // R, G, B per pixel
  Image() = default;
  Image(int width, int height) : W(width), H(height), Px(static_cast<size_t>(width) * height * 3) {}
  uint8_t* At(int x, int y) { return &Px[(static_cast<size_t>(y) * W + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &Px[(static_cast<size_t>(y) * W + x) * 3]; }
  void Set(int x, int y, Rgb c);
};

inline uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::lround(Clamp01(v) * 255));
}
inline void Image::Set(int x, int y, Rgb c) {
  uint8_t* p = At(x, y);
  p[0] = ToByte(c.R);
  p[1] = ToByte(c.G);
  p[2] = ToByte(c.B);
}

// Renders f over the w x h box at (ox, oy) of img, averaging n x n samples a pixel.
inline void Render(Image& img, int ox, int oy, int w, int h,
                   const std::function<Rgb(double, double)>& f, int n = 6) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb sum;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          sum = sum + f(x + (i + 0.5) / n, y + (j + 0.5) / n);
        }
      }
      img.Set(ox + x, oy + y, sum * (1.0 / (n * n)));
    }
  }
}

// A deterministic hash of integer coordinates, 0..1, for grain and crumbs.
inline double Hash(int x, int y, int seed = 0) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0;
}

// The sheet, the icons (RGBA) and the preview.
Image DrawSheet();
struct IconImage {
  int Size = 0;
  std::vector<uint8_t> Rgba;
};
IconImage DrawIcon(int size);
Image DrawPreview(const Image& sheet, const std::vector<IconImage>& icons);
bool WritePng(const char* path, int width, int height, int channels, const uint8_t* bytes);

// Paints layers back to front at one sample point: a layer covers the point
// where its distance is negative, with its outline colour in the last `rim` pixels.
struct Layers {
  Rgb C;
  bool Hit = false;
  void Paint(double d, Rgb fill) {
    if (d < 0) C = fill, Hit = true;
  }
  void Paint(double d, Rgb fill, Rgb outline, double rim = 1.0) {
    if (d < 0) C = d > -rim ? outline : fill, Hit = true;
  }
};
