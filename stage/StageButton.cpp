#include "stage/StageButton.h"

#include <string>

#include "engine/sprite.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "stage/StageFlow.h"

StageButton::StageButton() : eng::ui::Button("StageButton") {
  size = kSize;
  color = eng::Color::Clear();  // the face is a child, so the play-next glow can sit behind it
  // The play-next mark: a pink glow behind the face and a small play arrow on it.
  auto* todo = Add<eng::Node>("objToDo");
  todo->FillParent();
  auto* glow = PopupKit::AddIcon(todo, "imgGlow", "Sprites/Icons/glow", {0, 0}, {190, 190});
  glow->color = kToDoColor;
  objToDo = todo;
  auto* face = PopupKit::AddIcon(this, "imgFace", "Sprites/UI/panel_dark", {0, 0}, kSize);
  face->preserveAspect = false;
  imgPlay_ = PopupKit::AddIcon(this, "imgPlay", "Sprites/Icons/play", {0, -34}, {34, 34});
  // The cleared mark: a star under the number.
  objClear = PopupKit::AddIcon(this, "objClear", "Sprites/Icons/star", {0, -34}, {36, 36});
  imgLock_ = PopupKit::AddIcon(this, "imgLock", "Sprites/Icons/lock", {0, -34}, {30, 30});
  imgLock_->color = eng::Color::Hex(0x8a8fa8);

  txtLevel = PopupKit::AddLabel(this, "txtLevel", "", 42, {0, 10}, {104, 56}, kLockColor);
  txtLevel->autoShrink = true;
  txtLevel->raycastTarget = false;
  objToDo->SetActive(false);
  imgPlay_->SetActive(false);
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
  imgPlay_->SetActive(state == State::ToDo);
  objClear->SetActive(state == State::Clear);
  imgLock_->SetActive(state == State::Lock);
}

void StageButton::OnClick() {
  if (currentState != State::ToDo && currentState != State::Clear) return;
  // The fade also marks the round as a stage round: the list opens from the endless game too.
  StageFlow::FadeToLevel(level);
}
