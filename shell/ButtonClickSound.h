#pragma once
// Every button of the game clicks: the engine's any-click hook (run before a button's listeners,
// only when it is interactable) plays the "Button" effect. Installed when the effect player is
// created; a button clicked before that stays silent rather than creating the player.
namespace eng::ui {
class Button;
}

class ButtonClickSound {
 public:
  static void Install();
  static void Uninstall();
  static bool IsInstalled();
  // What the hook does for one click.
  static void OnClick(eng::ui::Button& button);
};
