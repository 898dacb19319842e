/*
 * Lays out five icon and number pairs on a dark panel and fills in the numbers. The constructor
 * builds the labels with a 0 and keeps pointers to them; OnCreated then writes the counts from
 * GameData, so it relies on the labels being there.
 */
#include "play_field/Inventory.h"

#include <string>

#include "player/GameData.h"
#include "shell/PopupKit.h"

namespace {
// One icon with its number to the right; five of them share the panel's width.
eng::ui::Text* AddEntry(eng::Node* panel, int slot, const std::string& icon, const std::string& iconName,
                        const std::string& textName, eng::ui::Image** iconOut) {
  const float cell = Inventory::kSize.x / 5.0f;
  // The panel is 640 wide, so a cell is 128: slot 0 is centred at -256, slot 2 at 0 and slot 4 at
  // 256.
  const float x = -Inventory::kSize.x * 0.5f + cell * (slot + 0.5f);
  *iconOut = PopupKit::AddIcon(panel, iconName, "Sprites/Icons/" + icon, {x - 30, 0}, {56, 56});
  eng::ui::Text* text = PopupKit::AddLabel(panel, textName, "0", 32, {x + 24, 0}, {64, 50}, PopupKit::kTextLight);
  // Left-aligned, so a longer number grows away from its icon.
  text->alignment = eng::ui::HAlign::Left;
  return text;
}
}  // namespace

Inventory::Inventory() : eng::Node("Inventory") {
  size = kSize;
  auto* back = Add<eng::ui::Image>("imgBack");
  back->SetSprite("Sprites/UI/panel_dark");
  back->FillParent();
  txtCoin = AddEntry(back, 0, "coin", "coin", "txtCoin", &coin);
  txtHammer = AddEntry(back, 1, "hammer", "hammer", "txtHammer", &hammer);
  txtRocketH = AddEntry(back, 2, "rocket_h", "rocketH", "txtRocketH", &rocketH);
  txtRocketV = AddEntry(back, 3, "rocket_v", "rocketV", "txtRocketV", &rocketV);
  txtFreeze = AddEntry(back, 4, "freeze", "freeze", "txtFreeze", &freeze);
}

void Inventory::OnCreated() {
  GameData* data = GameData::Instance();
  txtCoin->SetText(std::to_string(data->Coin()));
  txtHammer->SetText(std::to_string(data->Hammer()));
  txtRocketH->SetText(std::to_string(data->RocketH()));
  txtRocketV->SetText(std::to_string(data->RocketV()));
  txtFreeze->SetText(std::to_string(data->Freeze()));
}
