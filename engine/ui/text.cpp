/*
 * Turns a label's string into positioned pieces of text and draws them. Size markup is split into
 * runs, LayoutAt breaks these into pieces_ and lines_ in local units, and EnsureLayout repeats
 * that at smaller factors when the text has to shrink. The result is cached with the inputs it was
 * made from, so the getters and Draw call EnsureLayout before reading it. Draw only scales the
 * cached layout to the rectangle it is given.
 */
#include "engine/ui/text.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "engine/font.h"
#include "engine/renderer.h"

namespace eng::ui {

namespace {

// Only s is folded, so prefix must be in lower case. at must not exceed s.size(), or the unsigned
// subtraction wraps round.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[k]) return false;
  }
  return true;
}

FontFace FaceFor(bool bold) { return bold ? FontFace::Bold : FontFace::Regular; }

int Scaled(int size, float factor) { return std::max(1, int(std::lround(size * factor))); }

}  // namespace

// sizes is a stack whose bottom entry, baseSize, is never popped, so back() is valid throughout.
// With base 30, an a, then a b inside a size 20 tag, then a c give runs of 30, 20 and 30. flush
// has to run before each push or pop, because it files the gathered text under the top size.
std::vector<MarkupRun> ParseSizeMarkup(std::string_view s, int baseSize) {
  std::vector<MarkupRun> out;
  std::vector<int> sizes{baseSize};
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    if (!out.empty() && out.back().size == sizes.back()) {
      out.back().text += cur;
    } else {
      out.push_back({cur, sizes.back()});
    }
    cur.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '<') {
      if (StartsWithNoCase(s, i, "<size=")) {
        size_t j = i + 6;
        int value = 0;
        size_t digits = 0;
        // At most four digits are read, so value stays within 9999. For 12345 the loop stops at
        // the 5, which is not the closing bracket, and the tag stays literal.
        while (j < s.size() && s[j] >= '0' && s[j] <= '9' && digits < 4) {
          value = value * 10 + (s[j] - '0');
          ++j;
          ++digits;
        }
        if (digits > 0 && value > 0 && j < s.size() && s[j] == '>') {
          flush();
          sizes.push_back(value);
          i = j + 1;
          continue;
        }
      } else if (StartsWithNoCase(s, i, "</size>") && sizes.size() > 1) {
        flush();
        sizes.pop_back();
        i += 7;
        continue;
      }
    }
    cur += s[i++];
  }
  flush();
  return out;
}

Text::Text(std::string name, std::string text, int size) : Node(std::move(name)), fontSize(size), text_(std::move(text)) {
  raycastTarget = false;
}

// KeepBuiltState fills this by position, so the order of the fields must match its initializer
// list, and a new field needs a line in RestoreBuiltState too.
struct Text::Built {
  int fontSize;
  Color color;
  bool bold;
  HAlign alignment;
  VAlign verticalAlignment;
  bool wrap, autoShrink;
  float minShrink, lineSpacing;
  bool richText;
  std::string text;
  std::vector<Line> lines;
  std::vector<Piece> pieces;
  Vec2 blockSize;
  float shrink;
  bool dirty;
  int laidSize;
  bool laidBold, laidWrap, laidShrink, laidRich;
  float laidSpacing, laidMinShrink;
  Vec2 laidBox;
};

Text::~Text() = default;

// The exact type is required: fields added by a derived class would not be in the Built snapshot.
bool Text::CanBeReused() const { return typeid(*this) == typeid(Text); }

void Text::KeepBuiltState() {
  Node::KeepBuiltState();
  built_ = std::make_unique<Built>(Built{fontSize, color, bold, alignment, verticalAlignment, wrap, autoShrink, minShrink,
                                         lineSpacing, richText, text_, lines_, pieces_, blockSize_, shrink_, dirty_,
                                         laidSize_, laidBold_, laidWrap_, laidShrink_, laidRich_, laidSpacing_,
                                         laidMinShrink_, laidBox_});
}

void Text::RestoreBuiltState() {
  Node::RestoreBuiltState();
  if (!built_) return;
  const Built& b = *built_;
  fontSize = b.fontSize;
  color = b.color;
  bold = b.bold;
  alignment = b.alignment;
  verticalAlignment = b.verticalAlignment;
  wrap = b.wrap;
  autoShrink = b.autoShrink;
  minShrink = b.minShrink;
  lineSpacing = b.lineSpacing;
  richText = b.richText;
  // The revision is not in the snapshot. It moves forward even when an old text comes back, so a
  // reader mirroring the text notices the change.
  if (text_ != b.text) {
    text_ = b.text;
    ++textRevision_;
  }
  lines_ = b.lines;
  pieces_ = b.pieces;
  blockSize_ = b.blockSize;
  shrink_ = b.shrink;
  dirty_ = b.dirty;
  laidSize_ = b.laidSize;
  laidBold_ = b.laidBold;
  laidWrap_ = b.laidWrap;
  laidShrink_ = b.laidShrink;
  laidRich_ = b.laidRich;
  laidSpacing_ = b.laidSpacing;
  laidMinShrink_ = b.laidMinShrink;
  laidBox_ = b.laidBox;
}

void Text::SetText(std::string utf8) {
  if (utf8 == text_) return;
  text_ = std::move(utf8);
  ++textRevision_;
  dirty_ = true;
}

Vec2 Text::PreferredSize() {
  EnsureLayout();
  return blockSize_;
}

float Text::AppliedShrink() {
  EnsureLayout();
  return shrink_;
}

float Text::LastLineWidth() {
  EnsureLayout();
  return lines_.empty() ? 0.0f : lines_.back().width;
}

int Text::LineCount() {
  EnsureLayout();
  return int(lines_.size());
}

// Judges the last LayoutAt result. Wrapped text is checked by height alone, since wrapping already
// limits the width; unwrapped text is checked by width alone.
bool Text::Fits(Vec2 box) const {
  return wrap ? blockSize_.y <= box.y + 0.5f : blockSize_.x <= box.x + 0.5f;
}

void Text::EnsureLayout() {
  bool boxMatters = wrap || autoShrink;
  // Color and alignment are left out because Draw applies them afresh; changing them needs no new
  // layout.
  const bool sameLook = !dirty_ && laidSize_ == fontSize && laidBold_ == bold && laidWrap_ == wrap &&
                        laidShrink_ == autoShrink && laidRich_ == richText && laidSpacing_ == lineSpacing &&
                        laidMinShrink_ == minShrink;
  // The box is looked up (a walk up the tree) only when the layout depends on it.
  if (sameLook && !boxMatters) return;
  Vec2 box = RectSize();
  if (sameLook && std::fabs(laidBox_.x - box.x) < 0.01f && std::fabs(laidBox_.y - box.y) < 0.01f) return;
  dirty_ = false;
  laidSize_ = fontSize;
  laidBold_ = bold;
  laidWrap_ = wrap;
  laidShrink_ = autoShrink;
  laidRich_ = richText;
  laidSpacing_ = lineSpacing;
  laidMinShrink_ = minShrink;
  laidBox_ = box;

  std::vector<MarkupRun> runs =
      richText ? ParseSizeMarkup(text_, fontSize) : std::vector<MarkupRun>{{text_, fontSize}};
  float maxWidth = wrap ? std::max(1.0f, box.x) : std::numeric_limits<float>::infinity();
  shrink_ = 1;
  LayoutAt(runs, 1, maxWidth);
  if (!autoShrink || Fits(box)) return;
  float floor = std::clamp(minShrink, 0.05f, 1.0f);
  // A single line scales about linearly: start from the ratio, then step down for hinting.
  float f = !wrap && blockSize_.x > 0 ? std::min(1.0f, box.x / blockSize_.x) : 0.95f;
  // Raising f to the floor makes the last try land exactly on it, which ends the loop even if the
  // text still does not fit. Unwrapped text 250 wide in a box of 200 starts at 0.8, then tries
  // 0.78; wrapped text starts at 0.95, then tries 0.90.
  for (;;) {
    f = std::max(f, floor);
    LayoutAt(runs, f, maxWidth);
    shrink_ = f;
    if (Fits(box) || f <= floor) break;
    f -= wrap ? 0.05f : 0.02f;
  }
}

void Text::LayoutAt(const std::vector<MarkupRun>& runs, float shrink, float maxWidth) {
  lines_.clear();
  pieces_.clear();
  const FontFace face = FaceFor(bold);
  size_t lineFirst = 0;
  float lineWidth = 0;

  auto measure = [&](const std::string& s, int size) -> float {
    Font* f = GetFont(face, size);
    return f && !s.empty() ? f->Measure(s).x : 0.0f;
  };
  auto append = [&](const std::string& s, int size) {
    if (s.empty()) return;
    // Text of one size joins the line's last piece, and the whole piece is measured again, because
    // the width of joined text need not be the sum of its parts.
    if (pieces_.size() > lineFirst && pieces_.back().size == size) {
      Piece& p = pieces_.back();
      lineWidth -= p.width;
      p.text += s;
      p.width = measure(p.text, size);
      lineWidth += p.width;
      return;
    }
    Piece p;
    p.text = s;
    p.size = size;
    p.width = measure(s, size);
    lineWidth += p.width;
    pieces_.push_back(std::move(p));
  };
  // Closes the line made of the pieces since lineFirst. The largest ascent and line skip among
  // them count for the line, so mixed sizes can share one baseline.
  auto endLine = [&] {
    Line line;
    line.first = lineFirst;
    line.count = pieces_.size() - lineFirst;
    float x = 0, skip = 0;
    for (size_t k = lineFirst; k < pieces_.size(); ++k) {
      Piece& p = pieces_[k];
      p.x = x;
      x += p.width;
      if (Font* f = GetFont(face, p.size)) {
        Font& g = f->ForText(p.text);
        p.ascent = g.Ascent();
        line.ascent = std::max(line.ascent, p.ascent);
        skip = std::max(skip, g.LineSkip());
      }
    }
    // A line without pieces still takes up height, from the label's own font size rather than that
    // of the surrounding run.
    if (line.count == 0) {
      if (Font* f = GetFont(face, Scaled(fontSize, shrink))) {
        line.ascent = f->Ascent();
        skip = f->LineSkip();
      }
    }
    line.width = x;
    line.height = skip * lineSpacing;
    lines_.push_back(line);
    lineFirst = pieces_.size();
    lineWidth = 0;
  };

  bool atWordStart = true;
  // Spaces still pending at a line break or at the end of the text are dropped, so they add
  // nothing to the line's width.
  std::string pending;  // spaces waiting for the next word on the line
  int pendingSize = 0;
  for (const MarkupRun& run : runs) {
    const int size = Scaled(run.size, shrink);
    const std::string& t = run.text;
    size_t i = 0;
    while (i < t.size()) {
      if (t[i] == '\n') {
        pending.clear();
        endLine();
        atWordStart = true;
        ++i;
        continue;
      }
      if (!wrap) {
        size_t j = t.find('\n', i);
        if (j == std::string::npos) j = t.size();
        append(t.substr(i, j - i), size);
        i = j;
        continue;
      }
      if (t[i] == ' ') {
        pending += ' ';
        pendingSize = size;
        atWordStart = true;
        ++i;
        continue;
      }
      size_t j = i;
      while (j < t.size() && t[j] != ' ' && t[j] != '\n') ++j;
      std::string word = t.substr(i, j - i);
      i = j;
      float ww = measure(word, size);
      float pw = pending.empty() ? 0.0f : measure(pending, pendingSize);
      bool lineEmpty = pieces_.size() == lineFirst;
      // With maxWidth 100, a line at 60, a space of 5 and a word of 40 make 105, so the word
      // starts a new line. atWordStart is false when a run ends inside a word, which keeps both
      // parts of that word on one line.
      if (!lineEmpty && atWordStart && lineWidth + pw + ww > maxWidth) {
        endLine();
        lineEmpty = true;
      }
      if (lineEmpty) pending.clear();  // wrapped lines do not start with spaces
      append(pending, pendingSize);
      pending.clear();
      if (lineEmpty && ww > maxWidth) {
        // A word longer than the line is broken between characters.
        std::string chunk;
        for (size_t k = 0; k < word.size();) {
          size_t start = k;
          NextCodepoint(word, k);
          std::string cp = word.substr(start, k - start);
          // The check for an empty chunk lets a character wider than the line still be placed, on
          // a line of its own. The last chunk leaves its line open for the next word.
          if (!chunk.empty() && measure(chunk + cp, size) > maxWidth) {
            append(chunk, size);
            endLine();
            chunk.clear();
          }
          chunk += cp;
        }
        append(chunk, size);
      } else {
        append(word, size);
      }
      atWordStart = false;
    }
  }
  // Runs even for empty text, so a finished layout has at least one line.
  endLine();

  blockSize_ = {};
  for (const Line& l : lines_) {
    blockSize_.x = std::max(blockSize_.x, l.width);
    blockSize_.y += l.height;
  }
}

void Text::Draw(Renderer& renderer, const DrawState& state) {
  EnsureLayout();
  if (pieces_.empty()) return;
  Color c = color;
  c.a = uint8_t(std::lround(c.a * std::clamp(state.alpha, 0.0f, 1.0f)));
  if (c.a == 0) return;
  Vec2 local = RectSize();
  // Scale from local units to the drawn rectangle, by width if there is one, otherwise by height.
  // A label 300 wide drawn at 450 gives 1.5, and a piece of size 30 then uses the font of size 45.
  float s = local.x > 0 ? state.rect.size.x / local.x : (local.y > 0 ? state.rect.size.y / local.y : 1.0f);
  if (!(s > 0.001f)) return;
  const Rect& r = state.rect;
  const FontFace face = FaceFor(bold);
  float total = blockSize_.y * s;
  float top = verticalAlignment == VAlign::Top      ? r.Top()
              : verticalAlignment == VAlign::Bottom ? r.Bottom() + total
                                                    : r.center.y + total * 0.5f;
  for (const Line& line : lines_) {
    float w = line.width * s;
    float left = alignment == HAlign::Left    ? r.Left()
                 : alignment == HAlign::Right ? r.Right() - w
                                              : r.center.x - w * 0.5f;
    // Y grows upward. With top 100, scale 1 and a line ascent of 30 the baseline is 70, and a
    // piece with ascent 20 is drawn from 90, so small and large pieces stand on the same baseline.
    float baseline = top - line.ascent * s;
    for (size_t k = line.first; k < line.first + line.count; ++k) {
      const Piece& p = pieces_[k];
      Font* f = GetFont(face, Scaled(p.size, s));
      if (!f) continue;
      float ascent = s == 1.0f ? p.ascent : f->ForText(p.text).Ascent();
      renderer.DrawTextRun(*f, p.text, {left + p.x * s, baseline + ascent}, c);
    }
    top -= line.height * s;
  }
}

}  // namespace eng::ui
