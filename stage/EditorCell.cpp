#include "stage/EditorCell.h"

#include <string>

#include "engine/engine.h"
#include "engine/sprite.h"

eng::EventOf<int> EditorCell::OnClickCell;
eng::EventOf<int> EditorCell::OnDragCell;

namespace {
eng::ui::Image* AddPicture(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                           eng::Color color = eng::Color::White()) {
  auto* image = parent->Add<eng::ui::Image>(name, sprite.empty() ? nullptr : eng::LoadSprite(sprite));
  image->size = size;
  image->color = color;
  image->raycastTarget = false;
  return image;
}
}  // namespace

EditorCell::EditorCell() : eng::Node("EditorCell") {
  size = {kSize, kSize};
  raycastTarget = true;
}

std::unique_ptr<eng::Node> EditorCell::BuildTemplate() {
  auto cell = std::make_unique<EditorCell>();
  cell->imgCell = AddPicture(cell.get(), "imgCell", "Sprites/UI/frame_cell", {kSize, kSize}, {255, 255, 255, 170});
  // A target cell: the mint rim of the stage's target-cell marker, a ring at its centre.
  cell->targetCell = cell->Add<eng::Node>("targetCell");
  cell->targetCell->size = {kSize, kSize};
  auto* cellRim = AddPicture(cell->targetCell, "imgTargetRim", "Sprites/UI/frame_cell", {kSize + 8, kSize + 8},
                             eng::Color::Hex(0x39e6c4));
  cellRim->fillCenter = false;
  AddPicture(cell->targetCell, "imgTargetFill", "Sprites/UI/frame_cell", {kSize - 6, kSize - 6}, eng::Color::Hex(0x39e6c4, 90));
  AddPicture(cell->targetCell, "imgTargetRing", "Sprites/Icons/circle", {54, 54}, eng::Color::Hex(0x39e6c4, 150));
  cell->targetCell->SetActive(false);
  cell->imgBlock = AddPicture(cell.get(), "imgBlock", "Sprites/Blocks/block_2", {118, 118});
  cell->imgBlock->SetActive(false);
  // A target block: the red ring of the stage's target-block marker around the block.
  cell->targetBlock = cell->Add<eng::Node>("targetBlock");
  cell->targetBlock->size = {kSize, kSize};
  auto* blockRim = AddPicture(cell->targetBlock, "imgTargetRing", "Sprites/UI/frame_cell", {kSize + 10, kSize + 10},
                              eng::Color::Hex(0xff3355));
  blockRim->fillCenter = false;
  auto* dot = AddPicture(cell->targetBlock, "imgTargetDot", "Sprites/Icons/circle", {26, 26}, eng::Color::Hex(0xff3355));
  dot->position = {44, 44};
  cell->targetBlock->SetActive(false);
  return cell;
}

void EditorCell::OnClick() { OnClickCell.Raise(index); }

void EditorCell::SetBlock(int number) {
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
      break;
    case CellType::None:
      break;
  }
}

bool EditorCell::OnPointerDown(const eng::PointerEvent&) {
  strokeLast_ = index;
  OnClick();
  return true;
}

bool EditorCell::OnBeginDrag(const eng::PointerEvent& e) { return OnDrag(e); }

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
