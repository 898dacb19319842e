/*
 * Builds the quit question from PopupKit parts and handles its two buttons. Quitting goes straight
 * to the engine, while cancelling only starts the close state and leaves the closing to that
 * animation.
 */
#include "shell/ExitPopup.h"

#include "engine/engine.h"
#include "engine/localization.h"
#include "shell/PopupKit.h"

ExitPopup::ExitPopup() : LumPopup("ExitPopup") { FillParent(); }

std::unique_ptr<ExitPopup> ExitPopup::BuildTemplate() {
  auto popup = std::make_unique<ExitPopup>();
  // The object keeps its address when the unique_ptr is returned, so the listeners can hold this
  // raw pointer; a reference to the local popup would dangle.
  ExitPopup* self = popup.get();
  PopupKit::AddBackdrop(self);
  eng::Node* panel = PopupKit::AddPanel(self, {620, 500});
  PopupKit::AddTitle(panel, eng::Loc().Get("Exit_Title"));
  PopupKit::AddIcon(panel, "imgIcon", "Sprites/UI/logo", {0, 110}, {300, 150});
  PopupKit::AddLabel(panel, "txtMessage", eng::Loc().Get("Exit_Message"), PopupKit::kBodySize, {0, -20}, {520, 100});
  PopupKit::AddButton(panel, "btnClose", eng::Loc().Get("Cancel"), PopupKit::ButtonStyle::Blue, {-140, -160},
                      {250, 100})
      ->AddListener([self] { self->OnClickClose(); });
  PopupKit::AddButton(panel, "btnExit", eng::Loc().Get("Exit_Quit"), PopupKit::ButtonStyle::Primary, {140, -160},
                      {250, 100})
      ->AddListener([self] { self->OnClickExit(); });
  PopupKit::SetupAnimations(self, kCloseState);
  // Read after SetupAnimations; if it were left null, OnClickClose would close at once without the
  // animation.
  self->animator = self->GetAnimator();
  return popup;
}

void ExitPopup::OnClickExit() { eng::Engine::Get().Quit(); }

void ExitPopup::OnClickClose() {
  if (!animator) {
    Close();  // a bare ExitPopup without its template still closes
    return;
  }
  animator->Play(kCloseState);
}
