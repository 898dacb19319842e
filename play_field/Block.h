#pragma once
// A numbered block on the board. The GAME_BLOCK template builds its face (BuildView); a bare
// Block (no face) only keeps its number and flags, which is all the board rules look at.
//
// Layout of a built block: the Block node (moved, punch-scaled) holds "Body" (played by the
// animation states) with the shadow, the face picture imgBlock, the "M" label txtNumber and the
// blink glow imgBlink; the high-number effect sits behind Body and the coin marker on top.
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"

namespace eng::ui {
class Image;
class Text;
}  // namespace eng::ui

struct Cell;

class Block : public eng::Node {
 public:
  static constexpr float kSize = 124.0f;
  // Numbers from here on show the black face with an "M" label.
  static constexpr int kLabelFrom = 1 << 20;

  Block();

  // Builds the face, the labels and the animation states (the GAME_BLOCK template calls it).
  void BuildView();
  bool HasView() const { return imgBlock != nullptr; }

  eng::ui::Image* imgBlock = nullptr;
  eng::ui::Image* imgBlink = nullptr;
  eng::ui::Text* txtNumber = nullptr;
  eng::ui::Image* shadow = nullptr;
  eng::ui::Image* imgHalo = nullptr;  // glow behind the face, in the number's colour
  eng::Node* body = nullptr;

  int x = 0;
  int y = 0;
  // False from the moment the block starts to be removed; board queries then ignore it.
  bool isLive = true;
  eng::NodeRef<eng::Node> effect;  // overlay attached by the stage scene
  eng::Node* objHighEffect = nullptr;
  eng::Node* objCoin = nullptr;

  int Number() const { return number_; }
  // Shows the number: the face picture below 2^20, the black face with "{n/2^20}M" above, and
  // the 1K/2K/4K/8K effect from 1024 on.
  void SetNumber(int n);

  const std::vector<Cell*>& MergeCells() const { return mergeCells_; }
  void SetMergeCells(std::vector<Cell*> cells) { mergeCells_ = std::move(cells); }
  // The same in place (the board asks every block at every merge step): no list made each time.
  void ClearMergeCells() { mergeCells_.clear(); }
  void AddMergeCell(Cell* cell) { mergeCells_.push_back(cell); }

  bool HasCoin() const { return hasCoin_; }
  void AddCoin();
  // The same with a ready marker (templates that build a coin block in one piece).
  void AddCoin(std::unique_ptr<eng::Node> marker);
  void RemoveCoin();

  // Animation states: "Blink", "Blink Loop", "New State", "Merge", "Collision".
  void Blink();
  void AnimBlinkLoop();
  void AnimDefault();
  void AnimMerge();
  void AnimCollision();
  // Scale 1, then a punch of (0.5, 0.5) over 0.2 s, vibrato 10, elasticity 1.
  void PunchScale();

  // The rectangle item taps are tested against (reference units).
  eng::Rect ScreenRect() const { return WorldRect(); }
  // The palette colour of the current number (outline effects, score texts).
  eng::Color FaceColor() const;

  // The palette colour of a number.
  static eng::Color ColorOf(int number);
  // The template slot of the high-number effect for n (empty below 1024).
  static std::string HighEffectSlot(int n);

  // A block goes back to what GAME_BLOCK built: its number, place and flags as well.
  bool CanBeReused() const override;
  void KeepBuiltState() override;
  void RestoreBuiltState() override;

 private:
  void Play(const std::string& state);
  int number_ = 0;
  bool hasCoin_ = false;
  std::vector<Cell*> mergeCells_;
  struct Built {
    int x, y;
    bool isLive;
    eng::NodeRef<eng::Node> effect;
    eng::Node* objHighEffect;
    eng::Node* objCoin;
    int number;
    bool hasCoin;
    std::vector<Cell*> mergeCells;
  };
  std::unique_ptr<Built> built_;
};
