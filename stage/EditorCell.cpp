/*
 * Draws one grid cell of the level editor and turns pointer input on it into cell indexes. Presses
 * and strokes do not change the cell directly: they raise two static events shared by all cells,
 * and the subscriber decides what to paint and calls SetBlock or SetType back. The picture nodes
 * made in BuildTemplate are optional to these setters, which keep the data fields right without
 * them.
 */
#include "stage/EditorCell.h"

#include <string>

#include "engine/engine.h"
#include "engine/sprite.h"
#include "shell/SceneKit.h"

eng::EventOf<int> EditorCell::OnClickCell;
eng::EventOf<int> EditorCell::OnDragCell;


EditorCell::EditorCell() : eng::Node("EditorCell") {
  size = {kSize, kSize};
  raycastTarget = true;
}

// Child order is drawing order: frame, target tile, red rim, block, corner dot. The rim is 142
// wide and the block 112, so 15 units of red show on each side.
std::unique_ptr<eng::Node> EditorCell::BuildTemplate() {
  auto cell = std::make_unique<EditorCell>();
  cell->imgCell = SceneKit::AddImage(cell.get(), "imgCell", "Sprites/UI/frame_cell", {kSize, kSize}, {}, {255, 255, 255, 170});
  // A target cell: a mint tile with a ring, as the stage's target-cell marker shows it.
  cell->targetCell = cell->Add<eng::Node>("targetCell");
  cell->targetCell->size = {kSize, kSize};
  SceneKit::AddImage(cell->targetCell, "imgTargetRim", "Sprites/UI/panel", {kSize + 4, kSize + 4}, {}, eng::Color::Hex(0x39e6c4, 210));
  SceneKit::AddImage(cell->targetCell, "imgTargetCell", "Sprites/UI/frame_cell", {kSize - 14, kSize - 14}, {}, eng::Color(255, 255, 255, 150));
  SceneKit::AddImage(cell->targetCell, "imgTargetRing", "Sprites/Icons/circle", {50, 50}, {}, eng::Color::Hex(0x39e6c4, 170));
  cell->targetCell->SetActive(false);
  // A target block: a red rim round the block, as in the stage, and a red dot on its corner.
  cell->targetGlow = SceneKit::AddImage(cell.get(), "imgTargetRim", "Sprites/UI/panel", {kSize + 16, kSize + 16}, {}, eng::Color::Hex(0xff3355));
  cell->targetGlow->SetActive(false);
  cell->imgBlock = SceneKit::AddImage(cell.get(), "imgBlock", "Sprites/Blocks/block_2", {112, 112});
  cell->imgBlock->SetActive(false);
  cell->targetBlock = cell->Add<eng::Node>("targetBlock");
  cell->targetBlock->size = {kSize, kSize};
  SceneKit::AddImage(cell->targetBlock, "imgTargetDotRim", "Sprites/Icons/circle", {36, 36}, {}, eng::Color::White())->position = {46, 46};
  auto* dot = SceneKit::AddImage(cell->targetBlock, "imgTargetDot", "Sprites/Icons/circle", {28, 28}, {}, eng::Color::Hex(0xff3355));
  dot->position = {46, 46};
  cell->targetBlock->SetActive(false);
  return cell;
}

void EditorCell::OnClick() { OnClickCell.Raise(index); }

void EditorCell::SetBlock(int number) {
  // Stored before the picture check, so the number is right even without a picture. It is the
  // block's value, not its exponent: 8 shows "block_8".
  blockNumber = number;
  if (!imgBlock) return;
  if (number < 1) {
    imgBlock->SetActive(false);
    return;
  }
  imgBlock->SetSprite("Sprites/Blocks/block_" + std::to_string(number));
  imgBlock->SetActive(true);
}

void EditorCell::SetType(CellType type) {
  if (targetCell) targetCell->SetActive(false);
  if (targetBlock) targetBlock->SetActive(false);
  if (targetGlow) targetGlow->SetActive(false);
  // Setting the same type twice switches it off, so a caller that only wants to paint must compare
  // first. A cell changing from TargetCell to TargetBlock just swaps markers and keeps its block.
  if (type == cellType) {
    cellType = CellType::None;
    return;
  }
  cellType = type;
  switch (type) {
    case CellType::Fixed:
      blockNumber = 0;
      if (imgBlock) imgBlock->SetActive(false);
      if (imgCell) imgCell->SetActive(false);
      break;
    case CellType::TargetCell:
      if (targetCell) targetCell->SetActive(true);
      break;
    case CellType::TargetBlock:
      if (targetBlock) targetBlock->SetActive(true);
      if (targetGlow) targetGlow->SetActive(true);
      break;
    case CellType::None:
      break;
  }
}

bool EditorCell::OnPointerDown(const eng::PointerEvent&) {
  // Remembered before the event, so that a drag still over the pressed cell does not report it
  // again.
  strokeLast_ = index;
  OnClick();
  return true;
}

bool EditorCell::OnBeginDrag(const eng::PointerEvent& e) { return OnDrag(e); }

// The pressed cell keeps the stroke's memory and looks for the sibling under the pointer. Moving
// over 6, 7, 7, 8 after a press on 6 raises 7 and 8 once each; between cells nothing is raised.
bool EditorCell::OnDrag(const eng::PointerEvent& e) {
  eng::Node* grid = Parent();
  if (!grid) return true;
  for (const auto& child : grid->Children()) {
    auto* cell = dynamic_cast<EditorCell*>(child.get());
    if (!cell || cell->IsDestroyed() || !cell->ActiveSelf() || !cell->WorldRect().Contains(e.position)) continue;
    if (cell->index != strokeLast_) {
      strokeLast_ = cell->index;
      OnDragCell.Raise(cell->index);
    }
    break;
  }
  return true;
}

bool EditorCell::OnEndDrag(const eng::PointerEvent&) {
  strokeLast_ = -1;
  return true;
}
