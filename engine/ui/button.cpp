/*
 * Turns pointer events into a press effect and a click. Press and release only change the scale
 * and the pressed state; the click arrives as its own event and goes through Click.
 */
#include "engine/ui/button.h"

#include "engine/ui/text.h"

namespace eng::ui {

Button::Button(std::string name, std::shared_ptr<Sprite> s) : Image(std::move(name), std::move(s)) {}

std::function<void(Button&)>& Button::OnAnyClick() {
  // One hook shared by all buttons, created on first use; callers assign through the returned
  // reference.
  static std::function<void(Button&)> hook;
  return hook;
}

void Button::AddListener(std::function<void()> listener) {
  // Empty functions are dropped here, since RunListeners calls each entry unchecked.
  if (listener) listeners_.push_back(std::move(listener));
}

void Button::ClearListeners() { listeners_.clear(); }

void Button::Click() {
  if (!interactable) return;
  if (auto& hook = OnAnyClick()) hook(*this);
  RunListeners();
}

void Button::RunListeners() {
  // A listener may add or clear listeners; run the ones present at the click.
  std::vector<std::function<void()>> now = listeners_;
  for (auto& fn : now) fn();
}

Text* Button::SetLabel(const std::string& text, int size) {
  if (!label) {
    label = Add<Text>("Text");
    label->FillParent();
  }
  label->SetText(text);
  label->fontSize = size;
  return label;
}

std::string Button::DebugText() const { return label ? label->GetText() : std::string(); }

bool Button::OnPointerDown(const PointerEvent&) {
  // The press is taken even when not interactable, so it does not fall through to what is below.
  if (interactable && !pressed_) {
    pressed_ = true;
    scale = scale * pressedScale;
  }
  return true;
}

bool Button::OnPointerUp(const PointerEvent&) {
  Release();
  return true;
}

bool Button::OnPointerClick(const PointerEvent&) {
  Click();
  return true;
}

// Dividing keeps scale changes made during the press. pressedScale must stay the same between
// press and release.
void Button::Release() {
  if (!pressed_) return;
  pressed_ = false;
  if (pressedScale != 0) scale = scale / pressedScale;
}

// Without this, a button disabled while held would stay shrunk.
void Button::OnDisable() { Release(); }

void Button::Draw(Renderer& renderer, const DrawState& state) {
  Color tint = color;
  if (!interactable) {
    tint.r = uint8_t(tint.r * 0.6f);
    tint.g = uint8_t(tint.g * 0.6f);
    tint.b = uint8_t(tint.b * 0.6f);
  }
  DrawWith(renderer, state, tint);
}

}  // namespace eng::ui
