#pragma once
// The freeze item's clock over the freeze button: the game scene writes the time left into
// txtFreezeTime and plays the states "Clock Open" (the clock pops up), "Clock 5Sec" (it throbs
// through the last seconds) and "Clock Close" (it shrinks away) on this node's animator.
#include "engine/animator.h"
#include "engine/node.h"
#include "engine/ui/text.h"

class FreezeClock : public eng::Node {
 public:
  FreezeClock();

  static constexpr const char* kClockOpen = "Clock Open";
  static constexpr const char* kClock5Sec = "Clock 5Sec";
  static constexpr const char* kClockClose = "Clock Close";

  eng::Animator* animFreeze = nullptr;
  eng::ui::Text* txtFreezeTime = nullptr;
  // The clock face (shown by "Clock Open", hidden at the end of "Clock Close").
  eng::Node* objClock = nullptr;
};
