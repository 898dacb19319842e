#pragma once
// A tappable picture: a press and release on it runs its listeners. It shrinks a little while
// pressed and is dimmed while not interactable; it may carry a centred label.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/image.h"

namespace eng::ui {

class Text;

class Button : public Image {
 public:
  explicit Button(std::string name = "Button", std::shared_ptr<Sprite> sprite = nullptr);

  bool interactable = true;
  float pressedScale = 0.95f;
  Text* label = nullptr;

  void AddListener(std::function<void()> listener);
  void ClearListeners();
  // What a tap does: the click hook, then the listeners, when interactable. The console and the
  // keyboard call it directly.
  virtual void Click();
  // Creates (or updates) the centred label child.
  Text* SetLabel(const std::string& text, int size = 36);
  bool IsPressed() const { return pressed_; }

  // Runs before the listeners of every button that is clicked (the game plays its click sound).
  static std::function<void(Button&)>& OnAnyClick();

  bool OnPointerDown(const PointerEvent& e) override;
  bool OnPointerUp(const PointerEvent& e) override;
  bool OnPointerClick(const PointerEvent& e) override;
  bool IsInteractable() const override { return interactable; }
  std::string DebugText() const override;
  void Draw(Renderer& renderer, const DrawState& state) override;
  void OnDisable() override;

 protected:
  void RunListeners();

 private:
  void Release();
  std::vector<std::function<void()>> listeners_;
  bool pressed_ = false;
};

}  // namespace eng::ui
