// Text on the play field: the bold Japanese serif face, found through fontconfig,
// rasterised by FreeType in monochrome and cached per size. Where that face is
// missing, each text is printed in the first installed face that has all of its
// characters; only a character that no face has shows as a placeholder.
//
// Glyphs are drawn without blending: every glyph pixel becomes exactly ForeColor,
// and the same text at the same place always covers the same pixels, so printing
// it again in black takes it away completely.
#include "shell/text.h"

#include "shell/surface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The field's own face first, then its nearest free counterparts.
constexpr std::array<const char*, 6> FieldFamilies = {
    "ＭＳ Ｐ明朝", "IPA P明朝", "IPAPMincho", "IPAex明朝", "IPAexMincho", "Noto Serif CJK JP"};

// FontSize is accepted from 1 to the platform's largest size, 2160 points.
constexpr int MaxFontSize = 2160;
// Sizes kept at once; the game uses three.
constexpr size_t MaxCachedSizes = 16;
// Texts whose face is remembered at once; the game prints about twenty.
constexpr size_t MaxChosenTexts = 256;

// One horizontal span of lit pixels, relative to the glyph's origin on the baseline.
struct Span {
  int32_t Dy;
  int32_t Dx;
  int32_t Length;
};

struct Glyph {
  std::vector<Span> Spans;
  int64_t PenStep = 0;  // how far the pen moves past the glyph, 26.6 fixed point
};

struct SizedGlyphs {
  int Size = 0;
  int64_t Ascender = 0;  // pixels above the baseline
  int64_t Height = 0;    // the full line height, pixels
  std::unordered_map<char32_t, Glyph> Glyphs;
};

// Decodes one UTF-8 character at text[i] and moves i past it. Malformed bytes
// (stray continuations, overlong forms, surrogates, cut-off sequences) give
// U+FFFD and consume one byte.
char32_t NextCharacter(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (text.size() - i < static_cast<size_t>(length)) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return value;
}

struct Candidate {
  std::string File;
  int Index = 0;
  FcCharSet* Charset = nullptr;  // owned
};

// The characters of a text, as fontconfig's set.
FcCharSet* CharactersOf(std::string_view text) {
  FcCharSet* characters = FcCharSetCreate();
  for (size_t i = 0; i < text.size();) FcCharSetAddChar(characters, NextCharacter(text, i));
  return characters;
}

// A family name as fontconfig compares them: without blanks, ASCII case folded.
std::string Folded(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == ' ') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

bool HasFamily(FcPattern* font, const char* family) {
  const std::string wanted = Folded(family);
  FcChar8* name = nullptr;
  for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k) {
    if (Folded(reinterpret_cast<const char*>(name)) == wanted) return true;
  }
  return false;
}

// A font fontconfig answered, with its file and its characters.
bool Take(FcPattern* font, std::vector<Candidate>& candidates) {
  FcCharSet* charset = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
      FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
    return false;
  }
  Candidate candidate;
  candidate.File = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(font, FC_INDEX, 0, &candidate.Index);
  candidate.Charset = FcCharSetCopy(charset);
  candidates.push_back(std::move(candidate));
  return true;
}

FcPattern* BoldJapanese(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  if (family != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The named families that fontconfig really has (its substitutes don't count), in
// the order of the list.
std::vector<Candidate> FindFamilies(FcConfig* config) {
  std::vector<Candidate> families;
  for (const char* family : FieldFamilies) {
    FcPattern* pattern = BoldJapanese(config, family);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    if (font != nullptr) {
      if (HasFamily(font, family)) Take(font, families);
      FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
  }
  return families;
}

// Every installed scalable face in fontconfig's order for a bold Japanese serif
// face with the given characters: the first that has them all, or else the one that
// has the most. Empty when there is none at all.
std::vector<Candidate> FacesWith(FcConfig* config, FcCharSet* characters) {
  std::vector<Candidate> found;
  // A serif face is nearest to the field's own.
  FcPattern* pattern = BoldJapanese(config, "serif");
  FcPatternAddCharSet(pattern, FC_CHARSET, characters);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  if (sorted != nullptr) {
    std::vector<Candidate> all;
    for (int k = 0; k < sorted->nfont; ++k) {
      FcBool scalable = FcFalse;
      if (FcPatternGetBool(sorted->fonts[k], FC_SCALABLE, 0, &scalable) != FcResultMatch ||
          !scalable) {
        continue;
      }
      Take(sorted->fonts[k], all);
    }
    FcFontSetDestroy(sorted);
    // Best first: those missing the fewest characters, in fontconfig's order.
    std::stable_sort(all.begin(), all.end(), [characters](const Candidate& a, const Candidate& b) {
      return FcCharSetSubtractCount(characters, a.Charset) <
             FcCharSetSubtractCount(characters, b.Charset);
    });
    found = std::move(all);
  }
  FcPatternDestroy(pattern);
  return found;
}

void Release(std::vector<Candidate>& candidates) {
  for (Candidate& candidate : candidates) FcCharSetDestroy(candidate.Charset);
  candidates.clear();
}

}  // namespace

namespace {

// One face opened with FreeType, with its glyphs.
struct OpenFace {
  std::string File;
  int Index = 0;
  FT_Face Face = nullptr;
  bool Embolden = false;
  int ActiveSize = 0;  // the size FreeType is set to, 0 for none
  std::vector<std::unique_ptr<SizedGlyphs>> Sizes;
};

}  // namespace

struct TextFace {
  FT_Library Library = nullptr;
  FcConfig* Config = nullptr;
  std::vector<Candidate> Families;  // the field's own families that are installed, best first
  std::vector<std::unique_ptr<OpenFace>> Faces;  // opened so far
  // The face each text is printed in (an index into Faces), -1 for none.
  std::unordered_map<std::string, int> Chosen;
};

namespace {

bool Activate(OpenFace& face, int size) {
  if (face.ActiveSize == size) return true;
  // 96 dpi: a point is 4/3 of a pixel.
  if (FT_Set_Char_Size(face.Face, 0, static_cast<FT_F26Dot6>(size) * 64, 96, 96) != 0) {
    face.ActiveSize = 0;
    return false;
  }
  face.ActiveSize = size;
  return true;
}

// The glyphs of one size, created on first use; null for a size that can't be set.
SizedGlyphs* GlyphsOfSize(OpenFace& face, int size) {
  if (size < 1 || size > MaxFontSize) return nullptr;
  for (auto& sized : face.Sizes) {
    if (sized->Size == size) return sized.get();
  }
  if (!Activate(face, size)) return nullptr;
  if (face.Sizes.size() >= MaxCachedSizes) face.Sizes.clear();
  auto sized = std::make_unique<SizedGlyphs>();
  sized->Size = size;
  // The line box is the one the original platform measures: the Windows ascent and
  // descent of the face, which hold every glyph, descenders included.
  const FT_Size_Metrics& metrics = face.Face->size->metrics;
  FT_Pos ascent = metrics.ascender;
  FT_Pos descent = -metrics.descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.Face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = FT_MulFix(os2->usWinAscent, metrics.y_scale);
    descent = FT_MulFix(os2->usWinDescent, metrics.y_scale);
  }
  sized->Ascender = (ascent + 63) >> 6;
  sized->Height = sized->Ascender + ((descent + 63) >> 6);
  face.Sizes.push_back(std::move(sized));
  return face.Sizes.back().get();
}

Glyph Rasterise(OpenFace& face, int size, char32_t character) {
  Glyph glyph;
  if (!Activate(face, size)) return glyph;
  const FT_UInt index = FT_Get_Char_Index(face.Face, character);
  if (FT_Load_Glyph(face.Face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return glyph;
  FT_GlyphSlot slot = face.Face->glyph;
  glyph.PenStep = slot->advance.x;
  if (face.Embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Synthetic bold thickens the strokes sideways only, by a 24th of the em, and
    // widens the pen step as much; the glyph keeps its left edge and stays inside
    // the line box.
    const FT_Pos strength =
        FT_MulFix(face.Face->units_per_EM, face.Face->size->metrics.y_scale) / 24;
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    FT_Outline_Translate(&slot->outline, strength / 2, 0);
    glyph.PenStep += strength;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.buffer == nullptr) return glyph;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* bits = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    const int32_t dy = static_cast<int32_t>(row) - slot->bitmap_top;
    unsigned column = 0;
    while (column < bitmap.width) {
      const auto lit = [&](unsigned c) { return (bits[c >> 3] >> (7 - (c & 7))) & 1; };
      if (!lit(column)) {
        ++column;
        continue;
      }
      const unsigned start = column;
      while (column < bitmap.width && lit(column)) ++column;
      glyph.Spans.push_back({dy, slot->bitmap_left + static_cast<int32_t>(start),
                             static_cast<int32_t>(column - start)});
    }
  }
  return glyph;
}

const Glyph& GlyphOf(OpenFace& face, SizedGlyphs& sized, char32_t character) {
  auto found = sized.Glyphs.find(character);
  if (found != sized.Glyphs.end()) return found->second;
  return sized.Glyphs.emplace(character, Rasterise(face, sized.Size, character)).first->second;
}

// What the file itself says, whatever weight fontconfig was asked for.
bool IsBold(FT_Face face) {
  if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0) return true;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 600;
}

// The face of a candidate, opened at its first use; -1 when FreeType can't use it.
int FaceOf(TextFace& text, const Candidate& candidate) {
  for (size_t k = 0; k < text.Faces.size(); ++k) {
    const OpenFace& open = *text.Faces[k];
    if (open.File == candidate.File && open.Index == candidate.Index) {
      return open.Face != nullptr ? static_cast<int>(k) : -1;
    }
  }
  auto open = std::make_unique<OpenFace>();
  open->File = candidate.File;
  open->Index = candidate.Index;
  FT_Face ftFace = nullptr;
  if (FT_New_Face(text.Library, candidate.File.c_str(), candidate.Index, &ftFace) == 0) {
    if (FT_Select_Charmap(ftFace, FT_ENCODING_UNICODE) == 0 && FT_IS_SCALABLE(ftFace)) {
      open->Face = ftFace;
      open->Embolden = !IsBold(ftFace);
    } else {
      FT_Done_Face(ftFace);
    }
  }
  const bool usable = open->Face != nullptr;
  text.Faces.push_back(std::move(open));  // a file that failed is remembered as such
  return usable ? static_cast<int>(text.Faces.size() - 1) : -1;
}

// The face a text is printed in: the first of the field's own families that has
// all its characters, else the first installed face that has them all, else the
// one that lacks the fewest; null with no usable face at all.
OpenFace* FaceFor(TextFace& text, std::string_view printed) {
  const std::string key(printed);
  auto chosen = text.Chosen.find(key);
  if (chosen == text.Chosen.end()) {
    if (text.Chosen.size() >= MaxChosenTexts) text.Chosen.clear();
    FcCharSet* characters = CharactersOf(printed);
    int index = -1;
    for (const Candidate& family : text.Families) {
      if (FcCharSetIsSubset(characters, family.Charset) && (index = FaceOf(text, family)) >= 0) {
        break;
      }
    }
    if (index < 0) {
      std::vector<Candidate> faces = FacesWith(text.Config, characters);
      for (const Candidate& face : faces) {
        if ((index = FaceOf(text, face)) >= 0) break;
      }
      Release(faces);
    }
    FcCharSetDestroy(characters);
    chosen = text.Chosen.emplace(key, index).first;
  }
  return chosen->second >= 0 ? text.Faces[chosen->second].get() : nullptr;
}

}  // namespace

TextFace* OpenFieldFont() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) {
    FT_Done_FreeType(library);
    return nullptr;
  }
  auto* face = new TextFace;
  face->Library = library;
  face->Config = config;
  face->Families = FindFamilies(config);
  // Without a single usable face the field prints nothing.
  if (FaceFor(*face, "GAME OVER") == nullptr) {
    CloseFieldFont(face);
    return nullptr;
  }
  return face;
}

void CloseFieldFont(TextFace* face) {
  if (face == nullptr) return;
  for (auto& open : face->Faces) {
    if (open->Face != nullptr) FT_Done_Face(open->Face);
  }
  Release(face->Families);
  FcConfigDestroy(face->Config);
  FT_Done_FreeType(face->Library);
  delete face;
}

void Print(Surface& pict, std::string_view text) {
  if (pict.Face == nullptr || text.empty()) return;
  OpenFace* face = FaceFor(*pict.Face, text);
  if (face == nullptr) return;
  SizedGlyphs* sized = GlyphsOfSize(*face, pict.FontSize);
  if (sized == nullptr) return;
  const bool usable = pict.Width > 0 && pict.Height > 0 &&
                      pict.Pixels.size() == static_cast<size_t>(pict.Width) * pict.Height;
  if (!usable) return;
  const uint32_t colour = static_cast<uint32_t>(pict.ForeColor) & 0x00FFFFFFu;
  const int64_t baseline = static_cast<int64_t>(pict.CurrentY) + sized->Ascender;
  int64_t pen = 0;  // 26.6
  // The box of every pixel written, for the window to show.
  int64_t touchedLeft = INT64_MAX, touchedTop = INT64_MAX, touchedRight = 0, touchedBottom = 0;
  for (size_t i = 0; i < text.size();) {
    const Glyph& glyph = GlyphOf(*face, *sized, NextCharacter(text, i));
    const int64_t originX = static_cast<int64_t>(pict.CurrentX) + ((pen + 32) >> 6);
    for (const Span& span : glyph.Spans) {
      const int64_t y = baseline + span.Dy;
      if (y < 0 || y >= pict.Height) continue;
      const int64_t left = std::max<int64_t>(originX + span.Dx, 0);
      const int64_t right = std::min<int64_t>(originX + span.Dx + span.Length, pict.Width);
      if (left >= right) continue;
      uint32_t* row = pict.Pixels.data() + y * pict.Width;
      std::fill(row + left, row + right, colour);
      touchedLeft = std::min(touchedLeft, left);
      touchedRight = std::max(touchedRight, right);
      touchedTop = std::min(touchedTop, y);
      touchedBottom = std::max(touchedBottom, y + 1);
    }
    pen += glyph.PenStep;
  }
  Touch(pict, touchedLeft, touchedTop, touchedRight, touchedBottom);
}

double TextWidth(Surface& pict, std::string_view text) {
  if (pict.Face == nullptr) return 0;
  OpenFace* face = FaceFor(*pict.Face, text);
  if (face == nullptr) return 0;
  SizedGlyphs* sized = GlyphsOfSize(*face, pict.FontSize);
  if (sized == nullptr) return 0;
  int64_t pen = 0;
  for (size_t i = 0; i < text.size();) {
    pen += GlyphOf(*face, *sized, NextCharacter(text, i)).PenStep;
  }
  return static_cast<double>(pen) / 64.0;
}

double TextHeight(Surface& pict, std::string_view text) {
  if (pict.Face == nullptr) return 0;
  OpenFace* face = FaceFor(*pict.Face, text);
  if (face == nullptr) return 0;
  SizedGlyphs* sized = GlyphsOfSize(*face, pict.FontSize);
  return sized == nullptr ? 0 : static_cast<double>(sized->Height);
}
