#include "stage/StageButton.h"

#include <string>

#include "engine/sprite.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "stage/StageFlow.h"

StageButton::StageButton() : eng::ui::Button("StageButton", eng::LoadSprite("Sprites/UI/panel_dark")) {
  size = kSize;
  // The play-next mark: a pink rim around the button with a small play arrow.
  auto* todo = Add<eng::Node>("objToDo");
  todo->FillParent();
  auto* frame = PopupKit::AddIcon(todo, "imgFrame", "Sprites/UI/panel", {0, 0}, {kSize.x + 8, kSize.y + 8});
  frame->color = kToDoColor;
  frame->fillCenter = false;
  frame->preserveAspect = false;
  PopupKit::AddIcon(todo, "imgPlay", "Sprites/Icons/play", {0, -34}, {34, 34});
  objToDo = todo;
  // The cleared mark: a star under the number.
  objClear = PopupKit::AddIcon(this, "objClear", "Sprites/Icons/star", {0, -34}, {36, 36});
  imgLock_ = PopupKit::AddIcon(this, "imgLock", "Sprites/Icons/lock", {0, -34}, {30, 30});
  imgLock_->color = eng::Color::Hex(0x8a8fa8);

  txtLevel = PopupKit::AddLabel(this, "txtLevel", "", 42, {0, 10}, {104, 56}, kLockColor);
  txtLevel->autoShrink = true;
  txtLevel->raycastTarget = false;
  objToDo->SetActive(false);
  objClear->SetActive(false);
  imgLock_->SetActive(false);
  AddListener([this] { OnClick(); });
}

void StageButton::SetButton(int newLevel) {
  if (newLevel == level) return;
  level = newLevel;
  txtLevel->SetText(std::to_string(level));
  const int stage = GameData::Instance()->Stage();
  SetState(level == stage ? State::ToDo : level < stage ? State::Clear : State::Lock);
}

void StageButton::SetState(State state) {
  if (state == currentState) return;
  currentState = state;
  switch (state) {
    case State::ToDo: txtLevel->color = kToDoColor; break;
    case State::Clear: txtLevel->color = kClearColor; break;
    case State::Lock:
    case State::Undefined: txtLevel->color = kLockColor; break;
  }
  objToDo->SetActive(state == State::ToDo);
  objClear->SetActive(state == State::Clear);
  imgLock_->SetActive(state == State::Lock);
}

void StageButton::OnClick() {
  if (currentState != State::ToDo && currentState != State::Clear) return;
  // The fade also marks the round as a stage round: the list opens from the endless game too.
  StageFlow::FadeToLevel(level);
}
