/*
 * Maps an item kind to its GameData counter and to its names, with no state of its own. A new kind
 * needs a case in each switch: without one Get gives 0, Set does nothing, and the name and icon
 * are the hammer's.
 */
#include "play_field/ItemKit.h"

#include "player/GameData.h"
#include "player/Saturating.h"

namespace ItemKit {

int Get(ItemType item) {
  GameData* data = GameData::Instance();
  switch (item) {
    case ItemType::Hammer: return data->Hammer();
    case ItemType::RocketH: return data->RocketH();
    case ItemType::RocketV: return data->RocketV();
    case ItemType::Freeze: return data->Freeze();
  }
  return 0;
}

void Set(ItemType item, int value) {
  GameData* data = GameData::Instance();
  switch (item) {
    case ItemType::Hammer: data->SetHammer(value); break;
    case ItemType::RocketH: data->SetRocketH(value); break;
    case ItemType::RocketV: data->SetRocketV(value); break;
    case ItemType::Freeze: data->SetFreeze(value); break;
  }
}

// The sum saturates at the int limits instead of overflowing, and a negative one is left to the
// setter: stock 1 with delta -3 passes -2 on to Set.
void Add(ItemType item, int delta) { Set(item, Saturating::Add(Get(item), delta)); }

const char* Name(ItemType item) {
  switch (item) {
    case ItemType::Hammer: return "Hammer";
    case ItemType::RocketH: return "RocketH";
    case ItemType::RocketV: return "RocketV";
    case ItemType::Freeze: return "Freeze";
  }
  return "Hammer";
}

std::string IconPath(ItemType item) {
  switch (item) {
    case ItemType::Hammer: return "Sprites/Icons/hammer";
    case ItemType::RocketH: return "Sprites/Icons/rocket_h";
    case ItemType::RocketV: return "Sprites/Icons/rocket_v";
    case ItemType::Freeze: return "Sprites/Icons/freeze";
  }
  return "Sprites/Icons/hammer";
}

std::string NameTerm(ItemType item) { return std::string("Item_Name_") + Name(item); }

}  // namespace ItemKit
