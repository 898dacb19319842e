/*
 * Holds the shared pictures and block colours and looks them up by block number or index.
 * FillFromArt loads the slots, and the lookups log a bad request and fall back to the nearest
 * entry. Blocks and blockColors are parallel lists that share the index given by BlockIndex, so
 * they must be filled in step.
 */
#include "shell/SpritePool.h"

#include <algorithm>

#include "engine/log.h"
#include "shell/BlockPalette.h"

namespace {
constexpr int kAvatarCount = 30;
constexpr int kLevelMarkCount = 10;
constexpr int kRankerRowCount = 4;

bool IsBlockNumber(int number) {
  // A power of two has a single set bit, which n & (n - 1) clears: 8 & 7 is 0, but 12 & 11 is 8,
  // so 12 is refused.
  return number >= 2 && number <= (1 << kBlockColorCount) && (number & (number - 1)) == 0;
}

template <class T>
T Pick(const std::vector<T>& list, int number, const char* what) {
  // Must come first: on an empty list, size() - 1 below would wrap around to a huge index.
  if (list.empty()) {
    eng::LogError(std::string("SpritePool: no ") + what + " (the SpritePool template is missing)");
    return T{};
  }
  if (!IsBlockNumber(number)) eng::LogError(std::string("SpritePool: no ") + what + " for " + std::to_string(number) + "; using the nearest");
  size_t index = static_cast<size_t>(SpritePool::BlockIndex(number));
  // The extra limit covers a list shorter than the range of BlockIndex.
  return list[std::min(index, list.size() - 1)];
}
}  // namespace

int SpritePool::BlockIndex(int number) { return BlockColorIndex(number); }

SpritePool::SpritePtr SpritePool::BlockSprite(int number) const { return Pick(blocks, number, "block face"); }

eng::Color SpritePool::BlockColor(int number) const {
  // Handled here so that the fallback is white and not the default-constructed colour Pick would
  // return.
  if (blockColors.empty()) {
    eng::LogError("SpritePool: no block colours (the SpritePool template is missing)");
    return eng::Color::White();
  }
  return Pick(blockColors, number, "block colour");
}

SpritePool::SpritePtr SpritePool::AvatarSprite(int index) const {
  if (avatars.empty()) {
    eng::LogError("SpritePool: no avatars (the SpritePool template is missing)");
    return nullptr;
  }
  if (index < 0 || index >= static_cast<int>(avatars.size())) {
    eng::LogError("SpritePool: no avatar " + std::to_string(index) + "; using the nearest");
    // With 30 avatars, 35 becomes 29 and -1 becomes 0.
    index = std::clamp(index, 0, static_cast<int>(avatars.size()) - 1);
  }
  return avatars[static_cast<size_t>(index)];
}

SpritePool::SpritePtr SpritePool::Icon(const std::string& name) { return eng::LoadSprite("Sprites/Icons/" + name); }

void SpritePool::FillFromArt() {
  // The lists are emptied before filling, so a repeated call replaces the entries instead of
  // appending a second set.
  blocks.clear();
  blockColors.clear();
  for (int i = 0; i < kBlockColorCount; ++i) {
    // 2 << i reverses BlockIndex: slot 0 loads block_2 and slot 3 loads block_16.
    blocks.push_back(eng::LoadSprite("Sprites/Blocks/block_" + std::to_string(2 << i)));
    const BlockRgba& c = kBlockColors[i];
    blockColors.emplace_back(c.r, c.g, c.b, c.a);
  }
  blockBlack = eng::LoadSprite("Sprites/Blocks/block_black");
  soundOn = Icon("sound_on");
  soundOff = Icon("sound_off");
  vibeOn = Icon("vibe_on");
  vibeOff = Icon("vibe_off");
  buttonGray = eng::LoadSprite("Sprites/UI/button_gray");
  buttonOrange = eng::LoadSprite("Sprites/UI/button_orange");
  bingoCoin = Icon("coin");
  bingoHammer = Icon("hammer");
  bingoRocketH = Icon("rocket_h");
  bingoRocketV = Icon("rocket_v");
  bingoFreeze = Icon("freeze");
  btnPremiumGold = eng::LoadSprite("Sprites/UI/btn_premium_gold");
  avatars.clear();
  for (int i = 0; i < kAvatarCount; ++i) avatars.push_back(eng::LoadSprite("Sprites/Avatars/avatar_" + std::to_string(i)));
  levelMarks.clear();
  // These file names count from 1, unlike the avatars and ranking rows, so level_1 lands in slot
  // 0.
  for (int i = 1; i <= kLevelMarkCount; ++i) levelMarks.push_back(eng::LoadSprite("Sprites/LevelMarks/level_" + std::to_string(i)));
  rankerRow.clear();
  for (int i = 0; i < kRankerRowCount; ++i) rankerRow.push_back(eng::LoadSprite("Sprites/Ranking/ranker_" + std::to_string(i)));
}
