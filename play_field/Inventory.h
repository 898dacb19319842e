#pragma once
// A small panel with the player's coins and item stock, as they are when the panel is made. The
// labels are not refreshed afterwards (the screens that change the stock show their own counts).
#include "engine/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class Inventory : public eng::Node {
 public:
  Inventory();

  eng::ui::Text* txtCoin = nullptr;
  eng::ui::Text* txtHammer = nullptr;
  eng::ui::Text* txtRocketH = nullptr;
  eng::ui::Text* txtRocketV = nullptr;
  eng::ui::Text* txtFreeze = nullptr;
  eng::ui::Image* coin = nullptr;
  eng::ui::Image* hammer = nullptr;
  eng::ui::Image* rocketH = nullptr;
  eng::ui::Image* rocketV = nullptr;
  eng::ui::Image* freeze = nullptr;

  static constexpr eng::Vec2 kSize{640, 96};

 protected:
  void OnCreated() override;
};
