// sheetgen: draws the game's sprite sheet, its window icons and a labelled,
// enlarged preview, and writes them as PNG files into the folder it is given.
//   sheetgen <folder>
#include <cstdio>
#include <string>

#include "draw.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sheetgen <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  const Image sheet = DrawSheet();
  ok &= WritePng((dir + "/sprites.png").c_str(), sheet.W, sheet.H, 3, sheet.Px.data());
  std::vector<IconImage> icons;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icons.push_back(DrawIcon(size));
    const std::string name = dir + "/icon-" + std::to_string(size) + ".png";
    ok &= WritePng(name.c_str(), size, size, 4, icons.back().Rgba.data());
  }
  const Image preview = DrawPreview(sheet, icons);
  ok &=
      WritePng((dir + "/sprites-preview.png").c_str(), preview.W, preview.H, 3, preview.Px.data());
  if (!ok) {
    std::fprintf(stderr, "sheetgen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
