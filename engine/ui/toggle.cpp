/*
 * Flips an on/off state on a click and keeps the graphic matching it, syncing in Update too
 * because isOn can be written directly.
 */
#include "engine/ui/toggle.h"

namespace eng::ui {

Toggle::Toggle(std::string name, std::shared_ptr<Sprite> s) : Button(std::move(name), std::move(s)) {}

void Toggle::SetIsOn(bool on, bool notify) {
  bool changed = on != isOn;
  isOn = on;
  SyncGraphic();
  // Runs last, so the callback sees the new state.
  if (changed && notify && onValueChanged) onValueChanged(isOn);
}

void Toggle::Click() {
  if (!interactable) return;
  if (auto& hook = OnAnyClick()) hook(*this);
  SetIsOn(!isOn);
  RunListeners();
}

void Toggle::Update(float) { SyncGraphic(); }

void Toggle::SyncGraphic() {
  if (graphic && graphic->ActiveSelf() != isOn) graphic->SetActive(isOn);
}

}  // namespace eng::ui
