/*
 * Builds and runs the popup in which the player accepts the terms of service and the privacy
 * policy. BuildTemplate lays out two check rows whose taps come back to the popup's own click
 * handlers. Each handler ticks its box and closes the popup if the other one is already ticked, so
 * the rows can be tapped in either order. Close stores the acceptance before it hands over to the
 * base class.
 */
#include "shell/TermPopup.h"

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "player/Define.h"
#include "shell/PopupKit.h"

namespace {

// A tappable row: a check box with its (hidden) check mark and the text beside it.
eng::Node* AddCheckRow(eng::Node* panel, const std::string& name, const std::string& markName, const std::string& text,
                       float y, std::function<void()> onClick) {
  // Returns the check mark, not the row, because the mark is what the click handlers switch on
  // later.
  auto* row = panel->Add<eng::ui::Button>(name);
  row->color = eng::Color::Clear();  // invisible, the whole row takes the tap
  row->size = {560, 110};
  row->position = {0, y};
  row->pressedScale = 0.98f;
  row->AddListener(std::move(onClick));
  auto* box = PopupKit::AddIcon(row, "imgBox", "Sprites/Icons/check_box", {-220, 0}, {92, 92});
  auto* mark = PopupKit::AddIcon(box, markName, "Sprites/Icons/check_mark", {6, 8}, {96, 96});
  mark->SetActive(false);
  auto* label = PopupKit::AddLabel(row, "txtLabel", text, 32, {50, 0}, {420, 100});
  label->alignment = eng::ui::HAlign::Left;
  return mark;
}

}  // namespace

TermPopup::TermPopup() : LumPopup("TermPopup") { FillParent(); }

std::unique_ptr<TermPopup> TermPopup::BuildTemplate() {
  auto popup = std::make_unique<TermPopup>();
  // The listeners keep this raw pointer. It stays valid when the unique_ptr is moved out, since
  // the popup object itself does not move.
  TermPopup* self = popup.get();
  PopupKit::AddBackdrop(self, 200);
  eng::Node* panel = PopupKit::AddPanel(self, {640, 620});
  PopupKit::AddTitle(panel, eng::Loc().Get("Term_Title"));
  PopupKit::AddLabel(panel, "txtMessage", eng::Loc().Get("Term_Message"), PopupKit::kBodySize, {0, 150}, {540, 110},
                     PopupKit::kTextMuted);
  // The rows sit at 10 and -120, 130 apart; with a height of 110 that leaves a gap of 20 between
  // them.
  self->check1 = AddCheckRow(panel, "btnCheck1", "check1", eng::Loc().Get("Term_Service"), 10,
                             [self] { self->OnClickCheck1(); });
  self->check2 = AddCheckRow(panel, "btnCheck2", "check2", eng::Loc().Get("Term_Privacy"), -120,
                             [self] { self->OnClickCheck2(); });
  PopupKit::AddLabel(panel, "txtHint", eng::Loc().Get("Term_Hint"), 26, {0, -236}, {540, 60}, PopupKit::kTextMuted);
  PopupKit::SetupAnimations(self, "");
  return popup;
}

void TermPopup::OnClickCheck1() {
  // A second tap on the same row changes nothing: a tick cannot be taken back.
  if (check1) check1->SetActive(true);
  isCheck1 = true;
  if (isCheck2) Close();
}

void TermPopup::OnClickCheck2() {
  if (check2) check2->SetActive(true);
  isCheck2 = true;
  if (isCheck1) Close();
}

void TermPopup::Close() {
  // Keeps a repeated call from storing and closing twice.
  if (IsClosed()) return;
  // Stored first, so whatever runs during the base Close already sees the acceptance. The boxes
  // are not tested here, only in the click handlers, so a direct call to Close counts as
  // acceptance too.
  eng::Prefs().SetInt(Define::IS_TERM_ACCEPT, 1);
  LumPopup::Close();
}
