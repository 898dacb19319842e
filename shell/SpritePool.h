#pragma once
// The picture registry: block faces and colours, switch and button faces, reward icons, avatars,
// tournament badges and ranking rows. Every slot is filled by the service template registered in
// RegisterShellCoreTemplates(); without it the slots stay empty and the helpers log and return
// null (or white).
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/sprite.h"
#include "shell/LumSingleton.h"

class SpritePool : public LumSingleton<SpritePool> {
 public:
  using SpritePtr = std::shared_ptr<eng::Sprite>;

  std::vector<SpritePtr> blocks;        // index log2(n) - 1 for the numbers 2 ... 2^19
  SpritePtr blockBlack;
  std::vector<eng::Color> blockColors;  // same index as blocks
  SpritePtr soundOn, soundOff;
  SpritePtr vibeOn, vibeOff;
  SpritePtr buttonGray, buttonOrange;   // disabled and enabled button faces
  SpritePtr bingoCoin, bingoHammer, bingoRocketH, bingoRocketV, bingoFreeze;
  SpritePtr btnPremiumGold;
  std::vector<SpritePtr> avatars;       // index = GameData Avatar (0 ... 29)
  std::vector<SpritePtr> levelMarks;    // tournament level badges
  std::vector<SpritePtr> rankerRow;     // ranking row backgrounds

  // The face and colour of a block number. A number outside 2 ... 2^19 (or not a power of two)
  // is logged and answered with the nearest entry.
  SpritePtr BlockSprite(int number) const;
  eng::Color BlockColor(int number) const;
  // The avatar picture of an index, clamped to the list (logged when outside).
  SpritePtr AvatarSprite(int index) const;

  // "Sprites/Icons/<name>" (a magenta placeholder, logged, when missing).
  static SpritePtr Icon(const std::string& name);
  // The slot index of a block number: log2(n) - 1, clamped to 0 ... 18.
  static int BlockIndex(int number);

  // Fills every slot from the generated art (what the service template does).
  void FillFromArt();
};
