#pragma once
// A text label: one or more lines in a face and size, aligned in the node's rectangle, with word
// wrap, shrink-to-fit and the <Size=N>...</Size> markup that changes the size of a run.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"

namespace eng {
class Font;
}

namespace eng::ui {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// A stretch of text in one size. Line breaks stay inside the runs.
struct MarkupRun {
  std::string text;
  int size = 0;
  bool operator==(const MarkupRun&) const = default;
};

// Splits text with <Size=N>...</Size> tags (any letter case, nestable) into runs; adjacent runs of
// one size are merged. Tags that do not parse stay as literal text.
std::vector<MarkupRun> ParseSizeMarkup(std::string_view text, int baseSize);

class Text : public Node {
 public:
  explicit Text(std::string name = "Text", std::string text = {}, int fontSize = 30);
  ~Text() override;

  void SetText(std::string utf8);
  const std::string& GetText() const { return text_; }
  // Moves on whenever the text may have changed (never back), so a reader that mirrors it can
  // tell "unchanged" without comparing strings.
  uint64_t TextRevision() const { return textRevision_; }

  int fontSize = 30;  // reference pixels
  Color color = Color::White();
  bool bold = true;
  HAlign alignment = HAlign::Center;
  VAlign verticalAlignment = VAlign::Middle;
  bool wrap = false;          // break lines at spaces to stay within the node's width
  bool autoShrink = false;    // shrink (down to minShrink) until the text fits
  float minShrink = 0.4f;
  float lineSpacing = 1.0f;   // multiplies the font's line height
  bool richText = true;       // parse the size markup

  // The size of the laid-out text in local reference units, and the shrink factor applied.
  Vec2 PreferredSize();
  float AppliedShrink();
  // Width of the last line (local units): where a caret goes after the text.
  float LastLineWidth();
  int LineCount();

  void Draw(Renderer& renderer, const DrawState& state) override;
  std::string DebugText() const override { return text_; }

  // One run of text placed in a line (local units, x from the line's left end).
  struct Piece {
    std::string text;
    int size = 0;
    float x = 0, width = 0, ascent = 0;
  };
  struct Line {
    size_t first = 0, count = 0;
    float width = 0, height = 0, ascent = 0;
  };
  const std::vector<Line>& Lines() { EnsureLayout(); return lines_; }
  const std::vector<Piece>& Pieces() { EnsureLayout(); return pieces_; }

  bool CanBeReused() const override;
  void KeepBuiltState() override;
  void RestoreBuiltState() override;

 private:
  void EnsureLayout();
  void LayoutAt(const std::vector<MarkupRun>& runs, float shrink, float maxWidth);
  bool Fits(Vec2 box) const;

  std::string text_;
  uint64_t textRevision_ = 1;
  std::vector<Line> lines_;
  std::vector<Piece> pieces_;
  Vec2 blockSize_;
  float shrink_ = 1;
  // What the cached layout was made from.
  bool dirty_ = true;
  int laidSize_ = 0;
  bool laidBold_ = true, laidWrap_ = false, laidShrink_ = false, laidRich_ = true;
  float laidSpacing_ = 1, laidMinShrink_ = 0.4f;
  Vec2 laidBox_;

  // What a reusable text goes back to: its look and its layout as built.
  struct Built;
  std::unique_ptr<Built> built_;
};

}  // namespace eng::ui
