#pragma once
// The button of one level in the stage list. Its state follows from the player's `Stage` when it
// is bound: the next level to play (ToDo), a cleared level (Clear) or a locked one (Lock). A
// cleared or next level starts that level on a tap; a locked one ignores taps.
#include "engine/math.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

class StageButton : public eng::ui::Button {
 public:
  enum class State { Undefined = 0, ToDo = 1, Clear = 2, Lock = 3 };

  // Level text colours per state.
  static constexpr eng::Color kToDoColor{253, 161, 236};
  static constexpr eng::Color kClearColor{255, 201, 158};
  static constexpr eng::Color kLockColor{101, 101, 101};
  static constexpr eng::Vec2 kSize{112, 112};

  StageButton();

  int level = 0;  // the level shown; 0 before the first binding
  State currentState = State::Undefined;
  eng::ui::Text* txtLevel = nullptr;
  eng::Node* objToDo = nullptr;   // the play-next mark
  eng::Node* objClear = nullptr;  // the cleared mark

  void SetButton(int level);
  void SetState(State state);
  void OnClick();

 private:
  eng::ui::Image* imgLock_ = nullptr;
  eng::ui::Image* imgPlay_ = nullptr;
};
