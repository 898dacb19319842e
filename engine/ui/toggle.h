#pragma once
// A button with an on/off state; a tap flips it. `graphic` (a check mark) shows only when on.
#include <functional>

#include "engine/ui/button.h"

namespace eng::ui {

class Toggle : public Button {
 public:
  explicit Toggle(std::string name = "Toggle", std::shared_ptr<Sprite> sprite = nullptr);

  bool isOn = false;
  Node* graphic = nullptr;
  std::function<void(bool)> onValueChanged;

  // Sets the state; onValueChanged runs only when the state changes and notify is set.
  void SetIsOn(bool on, bool notify = true);
  void Click() override;
  void Update(float dt) override;
  void Start() override { SyncGraphic(); }

 private:
  void SyncGraphic();
};

}  // namespace eng::ui
