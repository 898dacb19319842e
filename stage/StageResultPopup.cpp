/*
 * Builds the end-of-stage popup and routes its buttons. SetResult switches the shared layout
 * between victory and defeat. Next, retry and close leave the scene through StageFlow and share
 * the flag leaving_, so one of them wins. Shop, bingo and rewards open another popup beside this
 * one, and closing that popup refreshes the coins and, where needed, the red dots.
 */
#include "stage/StageResultPopup.h"

#include "engine/localization.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"
#include "stage/StageFlow.h"

std::function<bool()> StageResultPopup::bingoCollectable;
std::function<bool()> StageResultPopup::stageBonusCollectable;

namespace {
eng::Node* AddRedDot(eng::Node* parent, const std::string& name) {
  // On the 176 x 100 buttons the offset (78, 40) puts the dot's centre 10 units inside the top
  // right corner. It starts hidden until RefreshMarks decides.
  auto* dot = PopupKit::AddIcon(parent, name, "Sprites/Icons/circle", {78, 40}, {30, 30});
  dot->color = eng::Color::Hex(0xff3b4e);
  dot->SetActive(false);
  return dot;
}
}  // namespace

StageResultPopup::StageResultPopup() : LumPopup("StageResultPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, {640, 860});
  txtTitle_ = AddTitle(panel, eng::Loc().Get("Stage_Clear"));
  imgResult_ = AddIcon(panel, "imgResult", "Sprites/Icons/trophy", {0, 230}, {190, 190});
  txtMessage_ = AddLabel(panel, "txtMessage", "", 34, {0, 100}, {540, 60}, kTextMuted);
  txtCoin = AddCoinRow(panel, "txtCoin", "0", {0, 30}, 44);
  // The row is looked up by name, so this has to follow AddCoinRow, which creates it.
  iconCoin = panel->FindByName("txtCoinRow");

  btnNext_ = AddButton(panel, "btnNextStage", eng::Loc().Get("Stage_Next"), ButtonStyle::Primary, {0, -85}, {460, 116},
                       ButtonExtras{"Sprites/Icons/play", "", 44});
  // The field is a plain Node because SetResult just shows or hides it; the cast is valid since
  // AddButton made a Button.
  static_cast<eng::ui::Button*>(btnNext_)->AddListener([this] { OnClickNextStage(); });
  AddButton(panel, "btnRestart", eng::Loc().Get("Stage_Retry"), ButtonStyle::Blue, {0, -210}, {460, 100})
      ->AddListener([this] { OnClickRestart(); });

  auto* shop = AddButton(panel, "btnShop", eng::Loc().Get("Endless_Shop"), ButtonStyle::Blue, {-185, -335}, {176, 100},
                         ButtonExtras{"Sprites/Icons/shop", "", 26});
  shop->AddListener([this] { OnClickShop(); });
  auto* bingo = AddButton(panel, "btnBingo", eng::Loc().Get("Stage_Bingo"), ButtonStyle::Purple, {0, -335}, {176, 100},
                          ButtonExtras{"Sprites/Icons/gift", "", 26});
  bingo->AddListener([this] { OnClickBingo(); });
  redBingo = AddRedDot(bingo, "redBingo");
  auto* bonus = AddButton(panel, "btnStageBonus", eng::Loc().Get("Stage_Rewards"), ButtonStyle::Primary, {185, -335}, {176, 100},
                          ButtonExtras{"Sprites/Icons/star", "", 26});
  bonus->AddListener([this] { OnClickStageBonus(); });
  redPremiumPass = AddRedDot(bonus, "redPremiumPass");

  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });
  SetupAnimations(this, "");
}

// Applies whatever isWin holds by now, so a result set before creation is kept. Without one the
// popup shows a defeat.
void StageResultPopup::OnCreated() {
  RefreshCoin();
  RefreshMarks();
  SetResult(isWin);
}

void StageResultPopup::SetResult(bool win) {
  isWin = win;
  txtTitle_->SetText(eng::Loc().Get(win ? "Stage_Clear" : "Stage_Failed"));
  txtMessage_->SetText(eng::Loc().Get("Stage") + " " + std::to_string(GameData::Instance()->playingLevel));
  // After a defeat the next-stage button is hidden, which leaves retry and close as the ways out.
  btnNext_->SetActive(win);
  if (auto* image = dynamic_cast<eng::ui::Image*>(imgResult_)) {
    image->SetSprite(win ? "Sprites/Icons/trophy" : "Sprites/Icons/star_empty");
  }
}

void StageResultPopup::Start() {
  LumPopup::Start();
  eng::NodeRef<StageResultPopup> self(this);
  // The popup may be destroyed within these 3.5 s, so the callback holds a NodeRef and checks it.
  // The review prompt is also dropped after a defeat or once the player has chosen to leave.
  Invoke(3.5f, [self] {
    StageResultPopup* me = self.Get();
    if (me && me->isWin && !me->leaving_) EndlessFlow::MaybeOpenReview(me->Parent());
  });
}

void StageResultPopup::RefreshCoin() { txtCoin->SetText(Define::FormatNumber(GameData::Instance()->Coin())); }

void StageResultPopup::RefreshMarks() {
  // The hook is tested before the call because calling an empty std::function throws. An unset
  // hook therefore hides the dot.
  if (redBingo) redBingo->SetActive(bingoCollectable && bingoCollectable());
  if (redPremiumPass) redPremiumPass->SetActive(stageBonusCollectable && stageBonusCollectable());
}

void StageResultPopup::OnClickNextStage() {
  if (leaving_) return;
  // Set before the fade starts, so a second tap on next, retry or close cannot start another one.
  leaving_ = true;
  // No guard at the end: a level past the last one cannot be read and leads back to the hub.
  StageFlow::FadeToLevel(GameData::Instance()->playingLevel + 1);
}

void StageResultPopup::OnClickRestart() {
  if (leaving_) return;
  leaving_ = true;
  StageFlow::FadeToLevel(GameData::Instance()->playingLevel);
}

void StageResultPopup::OnClickShop() {
  LumPopup* shop = EndlessFlow::OpenBeside(TemplatePool::POPUP_SHOP, Parent());
  // A null result means no popup was opened, so there is nothing to attach the callback to.
  if (!shop) return;
  eng::NodeRef<StageResultPopup> self(this);
  // Only the balance is read again here, while the bingo and reward callbacks also update the
  // dots. The NodeRef covers the case that this popup is gone before the shop closes.
  shop->onClose = [self] {
    if (StageResultPopup* me = self.Get()) me->RefreshCoin();
  };
}

void StageResultPopup::OnClickBingo() {
  LumPopup* bingo = EndlessFlow::OpenBeside(TemplatePool::POPUP_BINGO, Parent());
  if (!bingo) return;
  eng::NodeRef<StageResultPopup> self(this);
  // Collecting a reward can change both the balance and what is left to collect, so both are read
  // again.
  bingo->onClose = [self] {
    if (StageResultPopup* me = self.Get()) {
      me->RefreshCoin();
      me->RefreshMarks();
    }
  };
}

void StageResultPopup::OnClickStageBonus() {
  LumPopup* bonus = EndlessFlow::OpenBeside(TemplatePool::POPUP_STAGE_BONUS, Parent());
  if (!bonus) return;
  eng::NodeRef<StageResultPopup> self(this);
  bonus->onClose = [self] {
    if (StageResultPopup* me = self.Get()) {
      me->RefreshCoin();
      me->RefreshMarks();
    }
  };
}

// The back key comes here too and obeys the same flag, so it does nothing once a fade to a level
// has begun.
void StageResultPopup::OnClickClose() {
  if (leaving_) return;
  leaving_ = true;
  StageFlow::FadeToHub();
}
