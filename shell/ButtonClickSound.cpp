/*
 * Puts one function into the engine's any-click slot and passes clicks on to the effect player.
 */
#include "shell/ButtonClickSound.h"

#include "engine/ui/button.h"
#include "shell/SFXManager.h"

namespace {
void Hook(eng::ui::Button& button) { ButtonClickSound::OnClick(button); }
}  // namespace

void ButtonClickSound::Install() { eng::ui::Button::OnAnyClick() = Hook; }

void ButtonClickSound::Uninstall() {
  // Clears the slot only while it still holds Hook, so a handler set by other code survives.
  if (IsInstalled()) eng::ui::Button::OnAnyClick() = nullptr;
}

bool ButtonClickSound::IsInstalled() {
  // The type asked for must match the stored callable exactly; an empty slot or a lambda gives
  // null.
  auto* target = eng::ui::Button::OnAnyClick().target<void (*)(eng::ui::Button&)>();
  return target && *target == Hook;
}

void ButtonClickSound::OnClick(eng::ui::Button& button) {
  if (!button.interactable || !SFXManager::HasInstance()) return;
  SFXManager::Instance()->PlayButtonEffect();
}
