// The play field's raster: sprites, boxes, pixel reads and clearing.
//
// The field is also the collision map, so every call clips exactly and never
// touches memory outside the surface or the picture, whatever the arguments.
// All arithmetic on coordinates is done in 64 bits so that no sum can overflow.
#include "shell/surface.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// Colours never carry a top byte on the field, so Point gives -1 only off it.
constexpr uint32_t ColourBits = 0x00FFFFFFu;
constexpr int MaxSide = 32767;

// A surface or a picture whose pixels match its size.
template <typename Raster>
bool Usable(const Raster& raster) {
  return raster.Width > 0 && raster.Height > 0 &&
         raster.Pixels.size() ==
             static_cast<size_t>(raster.Width) * static_cast<size_t>(raster.Height);
}

// One row of the raster operation; the loops are simple enough to vectorise.
inline void CombineRow(uint32_t* dst, const uint32_t* src, int64_t n, RasterOp rop) {
  switch (rop) {
    case vbSrcPaint:
      for (int64_t i = 0; i < n; ++i) dst[i] |= src[i] & ColourBits;
      break;
    case vbSrcAnd:
      for (int64_t i = 0; i < n; ++i) dst[i] &= src[i];
      break;
    default:
      for (int64_t i = 0; i < n; ++i) dst[i] = src[i] & ColourBits;
      break;
  }
}

inline uint32_t Combine(uint32_t d, uint32_t s, RasterOp rop) {
  switch (rop) {
    case vbSrcPaint:
      return d | (s & ColourBits);
    case vbSrcAnd:
      return d & s;
    default:
      return s & ColourBits;
  }
}

// The destination offsets [first, last) of one axis that land on the surface.
struct Span {
  int64_t First;
  int64_t Last;
};

Span ClipAxis(int64_t start, int64_t length, int64_t limit) {
  return {std::max<int64_t>(0, -start), std::min<int64_t>(length, limit - start)};
}

// Same-size sprites: the whole rectangle is clipped against both the surface and
// the picture once, then whole rows are combined.
void PaintUnscaled(Surface& pict, const Picture& picture, int64_t x1, int64_t y1, int64_t width,
                   int64_t height, int64_t x2, int64_t y2, RasterOp rop) {
  const Span onFieldX = ClipAxis(x1, width, pict.Width);
  const Span onSheetX = ClipAxis(x2, width, picture.Width);
  const Span onFieldY = ClipAxis(y1, height, pict.Height);
  const Span onSheetY = ClipAxis(y2, height, picture.Height);
  const int64_t firstX = std::max(onFieldX.First, onSheetX.First);
  const int64_t lastX = std::min(onFieldX.Last, onSheetX.Last);
  const int64_t firstY = std::max(onFieldY.First, onSheetY.First);
  const int64_t lastY = std::min(onFieldY.Last, onSheetY.Last);
  if (firstX >= lastX || firstY >= lastY) return;
  Touch(pict, x1 + firstX, y1 + firstY, x1 + lastX, y1 + lastY);

  const int64_t n = lastX - firstX;
  uint32_t* dst = pict.Pixels.data() + (y1 + firstY) * pict.Width + (x1 + firstX);
  const uint32_t* src = picture.Pixels.data() + (y2 + firstY) * picture.Width + (x2 + firstX);
  for (int64_t row = firstY; row < lastY; ++row) {
    CombineRow(dst, src, n, rop);
    dst += pict.Width;
    src += picture.Width;
  }
}

// Scaling takes, for every destination pixel, the source pixel under its centre:
// offset d of n destination pixels samples source offset floor((2d + 1) * m / 2n)
// of the m source pixels, so a 24 -> 16 shrink keeps columns 0, 2, 3, 5, 6, ...,
// 23 and drops every third, never leaving the source window.
int64_t SourceOffset(int64_t d, int64_t n, int64_t m) {
  // d < n <= 2^31 and m < 2^31, so the product stays below 2^63.
  return (2 * d + 1) * m / (2 * n);
}

// Combines one destination row from the source columns of a column table; a column
// of -1 lies off the picture and leaves its pixel as it was.
template <RasterOp Rop>
void CombineMapped(uint32_t* dst, const uint32_t* src, const int32_t* columns, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (columns[i] >= 0) dst[i] = Combine(dst[i], src[columns[i]], Rop);
  }
}

void PaintScaled(Surface& pict, const Picture& picture, int64_t x1, int64_t y1, int64_t width1,
                 int64_t height1, int64_t x2, int64_t y2, int64_t width2, int64_t height2,
                 RasterOp rop) {
  const Span spanX = ClipAxis(x1, width1, pict.Width);
  const Span spanY = ClipAxis(y1, height1, pict.Height);
  if (spanX.First >= spanX.Last || spanY.First >= spanY.Last) return;
  Touch(pict, x1 + spanX.First, y1 + spanY.First, x1 + spanX.Last, y1 + spanY.Last);

  // The source column is stepped exactly along the row: it moves by m / n per pixel,
  // kept as a whole part and a remainder over 2n. The columns of a stretch of the
  // row are worked out once and used for every row.
  const int64_t denominator = 2 * width1;
  const int64_t stepWhole = (2 * width2) / denominator;
  const int64_t stepRest = (2 * width2) % denominator;
  int64_t sx = x2 + SourceOffset(spanX.First, width1, width2);
  int64_t rest = ((2 * spanX.First + 1) * width2) % denominator;

  constexpr int64_t Stretch = 64;
  std::array<int32_t, Stretch> columns{};
  for (int64_t first = spanX.First; first < spanX.Last; first += Stretch) {
    const int64_t n = std::min(Stretch, spanX.Last - first);
    for (int64_t i = 0; i < n; ++i) {
      columns[i] = sx >= 0 && sx < picture.Width ? static_cast<int32_t>(sx) : -1;
      sx += stepWhole;
      rest += stepRest;
      if (rest >= denominator) {
        rest -= denominator;
        ++sx;
      }
    }
    for (int64_t dy = spanY.First; dy < spanY.Last; ++dy) {
      const int64_t sy = y2 + SourceOffset(dy, height1, height2);
      if (sy < 0 || sy >= picture.Height) continue;
      const uint32_t* src = picture.Pixels.data() + sy * picture.Width;
      uint32_t* dst = pict.Pixels.data() + (y1 + dy) * pict.Width + x1 + first;
      switch (rop) {
        case vbSrcPaint:
          CombineMapped<vbSrcPaint>(dst, src, columns.data(), n);
          break;
        case vbSrcAnd:
          CombineMapped<vbSrcAnd>(dst, src, columns.data(), n);
          break;
        default:
          CombineMapped<vbSrcCopy>(dst, src, columns.data(), n);
          break;
      }
    }
  }
}

int64_t Area(const Box& box) {
  return static_cast<int64_t>(box.Right - box.Left) * (box.Bottom - box.Top);
}

Box Union(const Box& a, const Box& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// Two boxes are worth sending as one when their union wastes no more than this
// many pixels beyond the two: the cost of a separate box on its way to the screen.
constexpr int64_t MergeSlack = 256;

}  // namespace

void Touch(Surface& pict, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, pict.Width);
  bottom = std::min<int64_t>(bottom, pict.Height);
  if (left >= right || top >= bottom) return;
  TouchedBoxes& touched = pict.Touched;
  Box box{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
          static_cast<int>(bottom)};
  // A box that joins another may now reach a third: keep joining until it stands alone.
  for (bool joined = true; joined;) {
    joined = false;
    for (int i = 0; i < touched.Count; ++i) {
      const Box both = Union(touched.Boxes[i], box);
      if (Area(both) <= Area(touched.Boxes[i]) + Area(box) + MergeSlack) {
        box = both;
        touched.Boxes[i] = touched.Boxes[--touched.Count];
        joined = true;
        break;
      }
    }
  }
  if (touched.Count < TouchedBoxes::Capacity) {
    touched.Boxes[touched.Count++] = box;
    return;
  }
  int best = 0;
  int64_t bestGrowth = INT64_MAX;
  for (int i = 0; i < touched.Count; ++i) {
    const int64_t growth = Area(Union(touched.Boxes[i], box)) - Area(touched.Boxes[i]);
    if (growth < bestGrowth) {
      bestGrowth = growth;
      best = i;
    }
  }
  touched.Boxes[best] = Union(touched.Boxes[best], box);
}

void TouchAll(Surface& pict) {
  pict.Touched.Count = 0;
  Touch(pict, 0, 0, pict.Width, pict.Height);
}

Surface NewSurface(int width, int height) {
  Surface pict;
  pict.Width = std::clamp(width, 0, MaxSide);
  pict.Height = std::clamp(height, 0, MaxSide);
  pict.Pixels.assign(static_cast<size_t>(pict.Width) * static_cast<size_t>(pict.Height), 0u);
  return pict;
}

void Cls(Surface& pict) {
  std::fill(pict.Pixels.begin(), pict.Pixels.end(), 0u);
  TouchAll(pict);
}

// Empty or negative rectangles draw nothing. Source pixels outside the picture are
// skipped, leaving their destination pixels as they were.
void PaintPicture(Surface& pict, const Picture& picture, int x1, int y1, int width1, int height1,
                  int x2, int y2, int width2, int height2, RasterOp rop) {
  if (width1 <= 0 || height1 <= 0 || width2 <= 0 || height2 <= 0) return;
  if (!Usable(pict) || !Usable(picture)) return;
  if (width1 == width2 && height1 == height2) {
    PaintUnscaled(pict, picture, x1, y1, width1, height1, x2, y2, rop);
  } else {
    PaintScaled(pict, picture, x1, y1, width1, height1, x2, y2, width2, height2, rop);
  }
}

Colour Point(const Surface& pict, int x, int y) {
  if (x < 0 || y < 0 || x >= pict.Width || y >= pict.Height || !Usable(pict)) return -1;
  return static_cast<Colour>(pict.Pixels[static_cast<size_t>(y) * pict.Width + x] & ColourBits);
}

void Line(Surface& pict, int x1, int y1, int x2, int y2, Colour colour) {
  if (!Usable(pict)) return;
  const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
  const int64_t right = std::min<int64_t>(std::max(x1, x2), pict.Width - 1);
  const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
  const int64_t bottom = std::min<int64_t>(std::max(y1, y2), pict.Height - 1);
  if (left > right || top > bottom) return;
  Touch(pict, left, top, right + 1, bottom + 1);
  const uint32_t value = static_cast<uint32_t>(colour) & ColourBits;
  for (int64_t y = top; y <= bottom; ++y) {
    uint32_t* row = pict.Pixels.data() + y * pict.Width;
    std::fill(row + left, row + right + 1, value);
  }
}

int ScaleWidth(const Surface& pict) {
  return pict.Width;
}
int ScaleHeight(const Surface& pict) {
  return pict.Height;
}
