#pragma once
// The profile popup: a name field with its apply button and the avatar pictures as toggles (one
// on at a time) with theirs. The server must accept a change before it is stored (NetworkManager).
// Applying a name closes the popup once the server answered; applying an avatar keeps it open.
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/toggle.h"
#include "shell/LumPopup.h"

class UserProfilePopup : public LumPopup {
 public:
  static constexpr int kNameLimit = 16;  // characters
  static constexpr int kColumns = 6;

  UserProfilePopup();

  std::vector<eng::ui::Toggle*> toggleAvatars;  // one per avatar picture, in the sprite pool's order
  eng::ui::InputField* inputName = nullptr;
  int avatar = 0;  // the avatar shown when opened

  void OnClickApplyAvatar();
  void OnClickApplyName();
  void OnClickClose() { Close(); }
  void OnBackButtonPressed() override { OnClickClose(); }

  // The index of the first toggle that is on, or -1.
  int SelectedAvatar() const;

 protected:
  void OnCreated() override;
  void Update(float dt) override;

 private:
  void OnAvatarToggled(int index, bool on);
  std::vector<eng::Node*> checkMarks_;  // one per toggle, on the picture
};
