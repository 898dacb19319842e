#include "engine/font.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <future>
#include <map>
#include <memory>
#include <utility>

#include "engine/log.h"

namespace eng {

namespace {

// The file of the best match for a fontconfig pattern, or "" when the match lacks `lang`.
std::string MatchFile(FcConfig* config, const char* pattern, const char* lang) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return {};
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pat, &result);
  std::string file;
  if (match) {
    bool langOk = true;
    if (lang) {
      FcLangSet* langs = nullptr;
      langOk = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
               FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
    }
    FcChar8* path = nullptr;
    if (langOk && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

std::string FindFile(FcConfig* config, FontFace face) {
  switch (face) {
    case FontFace::Bold:
      return MatchFile(config, "DejaVu Sans:style=Bold", nullptr);
    case FontFace::Regular:
      return MatchFile(config, "DejaVu Sans", nullptr);
    case FontFace::Hangul:
      // The rounded Nanum face first; any face that covers Korean otherwise.
      for (const char* p : {"NanumSquareRound:style=Bold:lang=ko", "NanumGothic:style=Bold:lang=ko", ":lang=ko"}) {
        std::string f = MatchFile(config, p, "ko");
        if (!f.empty()) return f;
      }
      return {};
  }
  return {};
}

using FontFiles = std::array<std::string, 3>;

// A font file mapped into memory: FreeType then reads glyphs straight from the page cache, where
// a file stream would seek and read for every glyph. Mapped once per file, never unmapped.
struct MappedFile {
  const void* data = nullptr;
  size_t size = 0;
};

// A few opened faces of each font file, each set to the size it was last used at. Opening a face
// costs far more than setting a face to another size: the hinter studies the whole face again
// before its first glyph (about a millisecond), and a text that grows or shrinks asks for a new
// size every frame. The glyphs come out the same either way.
constexpr size_t kFacesPerFile = 6;

struct SizedFace {
  TTF_Font* ttf = nullptr;
  int size = 0;
  uint64_t lastUse = 0;
};

struct FontCache {
  FontFiles files;
  bool resolved = false;
  std::future<FontFiles> pending;  // a lookup started by PrefetchFontFiles
  std::map<std::pair<int, int>, std::unique_ptr<Font>> fonts;
  std::map<std::string, MappedFile> mapped;
  std::array<bool, 3> failed{};
  std::array<std::array<SizedFace, kFacesPerFile>, 3> faces;
  uint64_t uses = 0;
};

// The files of the three faces (a private configuration, released once the three are known:
// fontconfig's global one would stay allocated for the life of the program). Touches no state
// of ours, so it runs on a worker as well.
FontFiles ResolveFiles() {
  FontFiles files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  for (int f = 0; f < 3; ++f) files[f] = config ? FindFile(config, static_cast<FontFace>(f)) : std::string();
  if (config) FcConfigDestroy(config);
  return files;
}

const MappedFile* Map(FontCache& c, const std::string& file) {
  auto it = c.mapped.find(file);
  if (it != c.mapped.end()) return it->second.data ? &it->second : nullptr;
  MappedFile& m = c.mapped[file];
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
    void* data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data != MAP_FAILED) {
      m.data = data;
      m.size = static_cast<size_t>(st.st_size);
    }
  }
  if (fd >= 0) close(fd);
  return m.data ? &m : nullptr;
}

// The face at a pixel size, read from the mapped file (or through a file stream when the file
// cannot be mapped).
TTF_Font* OpenTtf(FontCache& c, const std::string& file, int pixelSize) {
  const MappedFile* m = Map(c, file);
  if (!m || m->size > static_cast<size_t>(INT_MAX)) return TTF_OpenFont(file.c_str(), pixelSize);
  SDL_RWops* rw = SDL_RWFromConstMem(m->data, static_cast<int>(m->size));
  return rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
}

// Never destroyed: fonts may be used by static objects until the very end of the program.
FontCache& Cache() {
  static FontCache* cache = new FontCache();
  return *cache;
}

bool EnsureTtf() {
  if (TTF_WasInit()) return true;
  if (TTF_Init() != 0) {
    LogError(std::string("TTF_Init failed: ") + TTF_GetError());
    return false;
  }
  return true;
}

}  // namespace

uint32_t NextCodepoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void PrefetchFontFiles() {
  FontCache& c = Cache();
  if (c.resolved || c.pending.valid()) return;
  c.pending = std::async(std::launch::async, ResolveFiles);
}

const std::string& FontFile(FontFace face) {
  FontCache& c = Cache();
  if (!c.resolved) {
    c.resolved = true;
    c.files = c.pending.valid() ? c.pending.get() : ResolveFiles();
    for (int f = 0; f < 3; ++f) {
      if (c.files[f].empty()) LogError("Font: no font file found for face " + std::to_string(f));
    }
  }
  return c.files[static_cast<int>(face)];
}

namespace {

// A face of the file for `face` at pixelSize: one already at that size, else a new one while
// there is room, else the one used least recently, set to that size. With `anySize` any opened
// face will do (questions that do not depend on the size). Null when the file cannot be opened.
TTF_Font* FaceAt(FontFace face, int pixelSize, bool anySize = false) {
  FontCache& c = Cache();
  auto& faces = c.faces[static_cast<size_t>(face)];
  ++c.uses;
  SizedFace* pick = nullptr;
  for (SizedFace& f : faces) {
    if (f.ttf && (anySize || f.size == pixelSize)) {
      f.lastUse = c.uses;
      return f.ttf;
    }
    if (!pick || (pick->ttf && (!f.ttf || f.lastUse < pick->lastUse))) pick = &f;
  }
  if (pick->ttf && TTF_SetFontSize(pick->ttf, pixelSize) == 0) {
    pick->size = pixelSize;
    pick->lastUse = c.uses;
    return pick->ttf;
  }
  if (pick->ttf) {
    LogError(std::string("Font: cannot set a face to size ") + std::to_string(pixelSize) + ": " + TTF_GetError());
    TTF_CloseFont(pick->ttf);
    pick->ttf = nullptr;
  }
  if (!EnsureTtf()) return nullptr;
  std::string file = FontFile(face);
  // A missing Korean face falls back to the regular Latin face, which still draws Latin text.
  if (file.empty() && face != FontFace::Regular) file = FontFile(FontFace::Regular);
  TTF_Font* ttf = file.empty() ? nullptr : OpenTtf(c, file, pixelSize);
  if (!ttf) {
    int f = static_cast<int>(face);
    if (!c.failed[f]) {
      c.failed[f] = true;
      LogError("Font: cannot open '" + file + "': " + TTF_GetError());
    }
    return nullptr;
  }
  TTF_SetFontHinting(ttf, TTF_HINTING_LIGHT);
  *pick = {ttf, pixelSize, c.uses};
  return ttf;
}

}  // namespace

Font* GetFont(FontFace face, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 1024);
  FontCache& c = Cache();
  auto key = std::make_pair(static_cast<int>(face), pixelSize);
  auto it = c.fonts.find(key);
  if (it != c.fonts.end()) return it->second.get();
  TTF_Font* ttf = FaceAt(face, pixelSize);
  if (!ttf) return nullptr;
  auto font = std::make_unique<Font>(face, pixelSize, ttf);
  Font* raw = font.get();
  c.fonts.emplace(key, std::move(font));
  return raw;
}

Font::Font(FontFace face, int pixelSize, TTF_Font* ttf) : face_(face), pixelSize_(pixelSize) {
  height_ = TTF_FontHeight(ttf);
  ascent_ = TTF_FontAscent(ttf);
  lineSkip_ = TTF_FontLineSkip(ttf);
}

Font::~Font() = default;

TTF_Font* Font::Ttf() const { return FaceAt(face_, pixelSize_); }

bool Font::Provides(uint32_t codepoint) const {
  TTF_Font* ttf = FaceAt(face_, pixelSize_, true);
  return ttf && TTF_GlyphIsProvided32(ttf, codepoint) != 0;
}

Font& Font::ForText(std::string_view utf8) {
  if (face_ == FontFace::Hangul) return *this;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = NextCodepoint(utf8, i);
    bool hangul = (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0xAC00 && cp <= 0xD7AF);
    if (hangul || !Provides(cp)) {
      Font* k = GetFont(FontFace::Hangul, pixelSize_);
      return k ? *k : *this;
    }
  }
  return *this;
}

Vec2 Font::Measure(const std::string& utf8) {
  Font& f = ForText(utf8);
  // A run measures the same every time: the face and the size of a font never change.
  constexpr size_t kMaxKeptWidths = 1024;
  constexpr size_t kMaxKeptLength = 256;
  if (auto it = f.widths_.find(utf8); it != f.widths_.end()) return {float(it->second), float(f.height_)};
  int w = 0, h = 0;
  TTF_Font* ttf = utf8.empty() ? nullptr : f.Ttf();
  if (!ttf) return {0.0f, float(f.height_)};  // nothing kept: the face may open later
  if (TTF_SizeUTF8(ttf, utf8.c_str(), &w, &h) != 0) return {0.0f, float(f.height_)};
  if (utf8.size() <= kMaxKeptLength) {
    if (f.widths_.size() >= kMaxKeptWidths) f.widths_.clear();
    f.widths_.emplace(utf8, w);
  }
  return {float(w), float(f.height_)};
}

}  // namespace eng
