// voltara_artgen: draws every picture of the game and writes them, with the sprite manifest, under
// the output folder. `--sheet FILE` also writes a contact sheet of everything for review.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/artgen/studio.h"

namespace fs = std::filesystem;

namespace {

// One sprite a line: "path": {"w":W,"h":H,"border":[left,bottom,right,top]}.
bool WriteManifest(const std::vector<art::Sprite>& sprites, const fs::path& file) {
  // A failed open is not tested here: the stream stays in its failed state, the writes do nothing
  // and the final return gives false. The folder must already exist.
  std::ofstream out(file);
  out << "{\n";
  for (size_t i = 0; i < sprites.size(); ++i) {
    const art::Sprite& s = sprites[i];
    // The ordered type keeps w, h and border in this order; the plain one would sort the keys.
    nlohmann::ordered_json entry = {{"w", s.image.W()}, {"h", s.image.H()}, {"border", s.border}};
    // Dumping the path as JSON adds the quotes and any escapes. The last entry gets no comma,
    // which JSON would reject.
    out << "  " << nlohmann::json(s.path).dump() << ": " << entry.dump() << (i + 1 < sprites.size() ? ",\n" : "\n");
  }
  out << "}\n";
  return static_cast<bool>(out);
}

// Draws a nine-slice picture stretched to (x, y, w, h), as the game's images do.
void NineSlice(art::Canvas& dst, const art::Sprite& s, float x, float y, float w, float h) {
  const int l = s.border[0], b = s.border[1], r = s.border[2], t = s.border[3];
  const int sw = s.image.W(), sh = s.image.H();
  // Borders are stored from the bottom up but rows run from the top down, so t comes first in the
  // y cuts. A picture 64 wide with side borders of 20 is cut at 0, 20, 44 and 64; drawn at x = 10
  // with w = 270 it lands at 10, 30, 260 and 280, so only the middle 24 pixels stretch, to 230.
  const int srcX[4] = {0, l, sw - r, sw}, srcY[4] = {0, t, sh - b, sh};
  const float dstX[4] = {x, x + l, x + w - r, x + w}, dstY[4] = {y, y + t, y + h - b, y + h};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      dst.BlitRegion(s.image, srcX[i], srcY[j], srcX[i + 1] - srcX[i], srcY[j + 1] - srcY[j], dstX[i], dstY[j],
                     dstX[i + 1] - dstX[i], dstY[j + 1] - dstY[j]);
    }
  }
}

// Every picture on one page: a labelled cell each, on a checkerboard so transparency shows.
bool WriteSheet(art::Studio& studio, const std::string& file) {
  using namespace art;
  const auto& sprites = studio.Sprites();
  const int cellW = 150, cellH = 164, columns = 12;
  // Rounds up so that a part-filled last row counts: 13 sprites need (13 + 11) / 12 = 2 rows.
  int rows = static_cast<int>((sprites.size() + columns - 1) / columns);
  // Below the cells, every nine-slice picture stretched, to show that its insets hold.
  std::vector<const Sprite*> sliced;
  for (const Sprite& s : sprites) {
    // These point into the sprite list, which must not change while sliced is in use.
    if (s.border[0] + s.border[1] + s.border[2] + s.border[3] > 0) sliced.push_back(&s);
  }
  const int stretchW = 290, stretchH = 200, stretchColumns = 6;
  int stretchRows = static_cast<int>((sliced.size() + stretchColumns - 1) / stretchColumns);
  Canvas sheet(cellW * columns, cellH * rows + stretchRows * stretchH);
  sheet.Clear(Hex(0x10152B));
  for (size_t i = 0; i < sprites.size(); ++i) {
    const Sprite& s = sprites[i];
    // Column and row are worked out in whole numbers before the conversion: sprite 13 goes to
    // column 1, row 1, at (150, 164).
    float x = static_cast<float>(static_cast<int>(i % columns) * cellW);
    float y = static_cast<float>(static_cast<int>(i / columns) * cellH);
    for (int cy = 0; cy < 8; ++cy) {
      for (int cx = 0; cx < 8; ++cx) {
        Color tone = ((cx + cy) % 2 == 0) ? Hex(0x2A3154) : Hex(0x353D66);
        sheet.Fill(RoundRect(x + 7 + cx * 17.0f, y + 4 + cy * 17.0f, 17, 17, 0), tone);
      }
    }
    float w = static_cast<float>(s.image.W()), h = static_cast<float>(s.image.H());
    // Fits the longer side to the 136-pixel checkerboard (8 * 17) and enlarges small pictures too:
    // a 128x128 icon is scaled by 1.0625. The shorter side is then centred.
    float scale = std::min(136.0f / w, 136.0f / h);
    sheet.Blit(s.image, x + 7 + (136 - w * scale) / 2, y + 4 + (136 - h * scale) / 2, w * scale, h * scale);
    std::string label = fs::path(s.path).filename().string();
    TextStyle style;
    style.fill = Solid(Hex(0xDDE3F5));
    style.maxWidth = 140;
    style.fitInk = false;
    studio.Text(sheet, label, x + cellW / 2.0f, y + 152, 9, style);
  }
  for (size_t i = 0; i < sliced.size(); ++i) {
    float x = static_cast<float>(static_cast<int>(i % stretchColumns) * stretchW) + 10;
    float y = static_cast<float>(cellH * rows + static_cast<int>(i / stretchColumns) * stretchH) + 6;
    float h = static_cast<float>(sliced[i]->image.H());
    // Pictures lower than 64 keep their height and stretch only sideways; taller ones also grow by
    // 24, which tests the top and bottom borders.
    NineSlice(sheet, *sliced[i], x, y, 270, h < 64 ? h : h + 24);
  }
  return sheet.SavePng(file);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, sheet;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option given last without its value fails this test and ends in the usage message.
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--sheet" && i + 1 < argc) {
      sheet = argv[++i];
    } else {
      std::fprintf(stderr, "usage: voltara_artgen --out DIR [--sheet FILE]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: voltara_artgen --out DIR [--sheet FILE]\n");
    return 2;
  }
  // Zero starts no SDL subsystem, so no display is required.
  if (SDL_Init(0) != 0) {
    std::fprintf(stderr, "artgen: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    art::Font font;
    if (!font.Open()) {
      SDL_Quit();
      return 1;
    }
    art::Studio studio(font);
    art::DrawBlocks(studio);
    art::DrawIcons(studio);
    art::DrawUi(studio);
    art::DrawAvatars(studio);
    art::DrawBadges(studio);
    art::DrawMaps(studio);

    for (const art::Sprite& s : studio.Sprites()) {
      fs::path file = fs::path(out) / (s.path + ".png");
      std::error_code ec;
      fs::create_directories(file.parent_path(), ec);
      // A failed picture only sets the exit status; the remaining ones are still written.
      if (!s.image.SavePng(file.string())) status = 1;
    }
    // Comes after the pictures because saving them creates the Sprites folder that the manifest
    // goes into.
    if (!WriteManifest(studio.Sprites(), fs::path(out) / "Sprites" / "sprites.json")) {
      std::fprintf(stderr, "artgen: cannot write the sprite manifest\n");
      status = 1;
    }
    if (!sheet.empty() && !WriteSheet(studio, sheet)) status = 1;
  }
  IMG_Quit();
  SDL_Quit();
  return status;
}
