#pragma once
// One cell of the level editor's 5 × 5 grid: its index (x + 5·y), what the cell is and the block
// standing in it, drawn as the cell frame, the block picture and the two target markers. A press
// on the cell raises OnClickCell; moving the pressed pointer onto further cells of the same grid
// raises OnDragCell for each cell entered, so a stroke paints a row of cells.
#include <memory>

#include "engine/event_of.h"
#include "engine/node.h"
#include "engine/ui/image.h"
#include "protocol/CellModel.h"

class EditorCell : public eng::Node {
 public:
  EditorCell();

  // The index of a pressed cell.
  static eng::EventOf<int> OnClickCell;
  // The index of a cell the pointer entered while a press that began on a cell went on.
  static eng::EventOf<int> OnDragCell;

  static constexpr float kSize = 126;

  int index = 0;
  CellType cellType = CellType::None;
  int blockNumber = 0;  // 0 for none

  eng::ui::Image* imgCell = nullptr;
  eng::ui::Image* imgBlock = nullptr;
  eng::Node* targetCell = nullptr;
  eng::Node* targetBlock = nullptr;
  eng::Node* targetGlow = nullptr;  // the target block's rim, behind the block

  // The EDITOR_CELL template.
  static std::unique_ptr<eng::Node> BuildTemplate();

  void OnClick();
  // Stores the number; below 1 the block picture hides, else it shows that number's block.
  void SetBlock(int number);
  // Both markers hide; the type the cell already has turns it back into a plain cell, another
  // type is stored and shown (a blocked cell loses its block and its frame).
  void SetType(CellType type);

  bool OnPointerDown(const eng::PointerEvent& e) override;
  bool OnBeginDrag(const eng::PointerEvent& e) override;
  bool OnDrag(const eng::PointerEvent& e) override;
  bool OnEndDrag(const eng::PointerEvent& e) override;

 private:
  int strokeLast_ = -1;  // the cell the running stroke painted last
};
