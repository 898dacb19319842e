#pragma once
// The player's stock of each item (kept in GameData) reached by item kind, and the names the
// analytics events, video placements and pictures use for each kind.
#include <string>

#include "play_field/ItemType.h"

namespace ItemKit {
int Get(ItemType item);
void Set(ItemType item, int value);   // GameData clamps at 0
void Add(ItemType item, int delta);
// "Hammer", "RocketH", "RocketV", "Freeze": the part of "UseItem_…", "Coin_…_N", "Item_…".
const char* Name(ItemType item);
// "Sprites/Icons/hammer" and so on.
std::string IconPath(ItemType item);
// The localization term of the item's display name ("Item_Name_Hammer").
std::string NameTerm(ItemType item);
inline constexpr ItemType kAll[] = {ItemType::Hammer, ItemType::RocketH, ItemType::RocketV, ItemType::Freeze};
}  // namespace ItemKit
