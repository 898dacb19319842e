/*
 * Assembles a message popup from PopupKit pieces and passes button taps through RunEvent to
 * onRunEvent. Build returns a detached popup owned by the caller, while Show attaches one to a
 * parent and reports it to analytics. A tap on a numbered button does not close the popup by
 * itself; that is left to the callback.
 */
#include "shell/SimplePopup.h"

#include <algorithm>

#include "services/Analytics.h"
#include "shell/PopupKit.h"

SimplePopup::SimplePopup() : LumPopup("SimplePopup") { FillParent(); }

void SimplePopup::RunEvent(int index) {
  if (onRunEvent) onRunEvent(index);
}

void SimplePopup::OnClickClose() { Close(); }

void SimplePopup::OnBackButtonPressed() {
  if (backButtonEnabled) Close();
}

std::unique_ptr<SimplePopup> SimplePopup::Build(const std::string& title, const std::string& message,
                                                const std::vector<std::string>& buttons, bool withCloseButton) {
  auto popup = std::make_unique<SimplePopup>();
  // The listeners keep this raw pointer. It stays valid when the unique_ptr is moved to the caller
  // and then to the parent, because the popup object itself does not move.
  SimplePopup* self = popup.get();
  PopupKit::AddBackdrop(self);
  const float height = buttons.empty() ? 420.0f : 520.0f;
  eng::Node* panel = PopupKit::AddPanel(self, {620, height});
  PopupKit::AddTitle(panel, title);
  const float messageY = buttons.empty() ? -10.0f : 40.0f;
  PopupKit::AddLabel(panel, "txtMessage", message, PopupKit::kBodySize, {0, messageY}, {520, 200});
  // Buttons side by side, the first (primary) on the right as players expect the main action.
  const int count = static_cast<int>(buttons.size());
  // Two buttons get min(260, 540 / 2 - 16) = 254 units each, three get 164.
  const float width = count <= 1 ? 300.0f : std::min(260.0f, 540.0f / count - 16);
  for (int i = 0; i < count; ++i) {
    // Centres the row with gaps of 20: two buttons sit at 137 and -137, three at 184, 0 and -184.
    float x = (count - 1 - 2 * i) * (width + 20) * 0.5f;
    auto style = i == 0 ? PopupKit::ButtonStyle::Primary : PopupKit::ButtonStyle::Blue;
    auto* button = PopupKit::AddButton(panel, "btnEvent" + std::to_string(i), buttons[i], style,
                                       {count == 1 ? 0 : x, -height * 0.5f + 100}, {width, 100});
    button->AddListener([self, i] { self->RunEvent(i); });
  }
  if (withCloseButton) PopupKit::AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });
  PopupKit::SetupAnimations(self, "");
  return popup;
}

SimplePopup* SimplePopup::Show(eng::Node* parent, const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons, bool withCloseButton) {
  // Callers must expect null here before they set onRunEvent on the result.
  if (!parent) {
    eng::LogError("SimplePopup::Show: no parent");
    return nullptr;
  }
  SimplePopup* popup = parent->AddChild(Build(title, message, buttons, withCloseButton));
  Analytics::LogEvent("ShowPopup_SimplePopup");
  return popup;
}
