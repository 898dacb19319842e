/*
 * Registers a scene whose single node builds a contact sheet of the stage maps. The engine runs
 * the registered function with a scene root, the root adds the node, and OnCreated then lays out
 * everything in one pass, with no per-frame work here. Cells and artwork hang from separately
 * scaled nodes, so they shrink while the number label beside them keeps its size.
 */
#include "app/MapGalleryScene.h"

#include <string>

#include "engine/engine.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/TemplatePool.h"
#include "stage/MapShapes.h"

using eng::Color;
using eng::Node;
using eng::Vec2;
namespace ui = eng::ui;

namespace {

class MapGalleryScene : public Node {
 public:
  MapGalleryScene() : Node("MapGalleryScene") {}

  void OnCreated() override {
    FillParent();
    auto* bg = Add<ui::Image>("background", eng::LoadSprite("Sprites/UI/background"));
    bg->FillParent();
    bg->raycastTarget = false;
    constexpr int kColumns = 8;
    constexpr float kPitchX = 90, kPitchY = 140, kScale = 0.125f;
    // The bound is inclusive: kCount is the last map index, so kCount + 1 slots are built.
    for (int map = 0; map <= MapShapes::kCount; ++map) {
      const int col = map % kColumns, row = map / kColumns;
      Node* slot = Add<Node>("Slot" + std::to_string(map));
      // Columns centre on zero: map 10 is column 2, row 1, so it lands at ((2 - 3.5) * 90, 590 -
      // 140) = (-135, 450).
      slot->position = {(col - (kColumns - 1) / 2.0f) * kPitchX, 590 - row * kPitchY};
      slot->size = {0, 0};
      Node* cells = slot->Add<Node>("Cells");
      cells->scale = {kScale, kScale};
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 5; ++x) {
          auto* cell = cells->Add<ui::Image>("Cell", eng::LoadSprite("Sprites/UI/frame_cell"));
          cell->size = {126, 126};
          // Centres the grid on the slot: x runs from -260 to 260 and y from -325 to 325.
          cell->position = {130.0f * x - 260, 130.0f * y - 325};
          cell->color = {255, 255, 255, 150};
          cell->raycastTarget = false;
        }
      }
      // The artwork fills a board-sized holder whose middle is the board's (the cells' centre
      // sits 35 below it).
      Node* holder = slot->Add<Node>("Holder");
      holder->size = {750, 1334};
      holder->position = {0, 35 * kScale};
      holder->scale = {kScale, kScale};
      TemplatePool::Instance()->InstantiateAt(TemplatePool::MAPS, static_cast<size_t>(map), holder);
      auto* label = slot->Add<ui::Text>("txtMap", std::to_string(map), 18);
      label->position = {0, -62};
      label->size = {80, 24};
      label->color = Color::Hex(0xb8c4ff);
    }
  }
};

}  // namespace

void RegisterMapGalleryScene() {
  eng::Engine::Get().RegisterScene("Maps", [](Node* root) { root->Add<MapGalleryScene>(); });
}
