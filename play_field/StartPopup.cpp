/*
 * Builds the popup shown before a round, sells its two options and hands the choice back. The
 * constructor lays out one row per option and wires the buttons. A purchase first checks the
 * option's flag, is paid by coins or a video, and then goes through Take512 or TakePreview, which
 * count the use, set the flag and swap the buttons for a check mark. OnClickStart passes both
 * flags to onStart and plays the closing clip, while the close and back buttons leave for the
 * title scene instead.
 */
#include "play_field/StartPopup.h"

#include "engine/localization.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"

eng::Event StartPopup::onCoinValueChanged;

namespace {
constexpr const char* kClose = "Close";

// One option row: its picture, name and description, the coin and video buttons and the check.
struct OptionRow {
  eng::ui::Button* coin;
  eng::ui::Button* ads;
  eng::Node* check;
};

OptionRow AddOptionRow(eng::Node* panel, const std::string& key, const std::string& picture, const std::string& title,
                       const std::string& desc, float y) {
  using namespace PopupKit;
  auto* row = AddIcon(panel, key + "Row", "Sprites/UI/panel", {0, y}, {580, 204});
  row->preserveAspect = false;
  row->color = eng::Color(222, 229, 250, 255);
  AddIcon(row, "img" + key, picture, {-200, 0}, {130, 130});
  AddLabel(row, "txt" + key + "Title", title, 36, {60, 52}, {380, 48});
  AddLabel(row, "txt" + key + "Desc", desc, 26, {60, 10}, {380, 40}, kTextMuted);
  OptionRow out;
  out.coin = AddButton(row, "coin" + key, "", ButtonStyle::Primary, {-20, -52}, {180, 80},
                       ButtonExtras{"", std::to_string(StartPopup::kOptionPrice), 34});
  out.ads = AddButton(row, "ads" + key, "", ButtonStyle::Secondary, {160, -52}, {150, 80},
                      ButtonExtras{"Sprites/Icons/video", "", 34});
  // The check mark shares its place with the buttons: at x 70 and 84 wide it spans 28 to 112,
  // across the coin button's right end at 70 and the video button's left end at 85. It therefore
  // stays hidden until ShowTaken has switched both buttons off.
  out.check = AddIcon(row, "check" + key, "Sprites/Icons/check_mark", {70, -50}, {84, 84});
  out.check->SetActive(false);
  return out;
}
}  // namespace

StartPopup::StartPopup() : LumPopup("StartPopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, {660, 820});
  const bool tournament = GameData::Instance()->gameMode == GameMode::Tournament;
  AddTitle(panel, eng::Loc().Get(tournament ? "TournamentRound_Title" : "Start_Title"));
  AddLabel(panel, "txtStartDesc", eng::Loc().Get("Start_Desc"), 32, {0, 290}, {560, 50}, kTextMuted);

  OptionRow block = AddOptionRow(panel, "512", "Sprites/Blocks/block_512", eng::Loc().Get("Start_512"),
                                 eng::Loc().Get("Start_512_Desc"), 155);
  coin512 = block.coin;
  ads512 = block.ads;
  check512 = block.check;
  OptionRow preview = AddOptionRow(panel, "Preview", "Sprites/Icons/star", eng::Loc().Get("Start_Preview"),
                                   eng::Loc().Get("Start_Preview_Desc"), -65);
  coinPreview = preview.coin;
  adsPreview = preview.ads;
  checkPreview = preview.check;
  // The rows name their parts coin512, ads512, check512, coinPreview, adsPreview and checkPreview.
  coin512->AddListener([this] { OnClickBuy512Coin(); });
  ads512->AddListener([this] { OnClickBuy512Ads(); });
  coinPreview->AddListener([this] { OnClickBuyPreviewCoin(); });
  adsPreview->AddListener([this] { OnClickBuyPreviewAds(); });

  btnStart = AddButton(panel, "btnStart", eng::Loc().Get("Start_Start"), ButtonStyle::Primary, {0, -300},
                       {420, 124}, ButtonExtras{"Sprites/Icons/play", "", 50});
  btnStart->AddListener([this] { OnClickStart(); });
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  SetupAnimations(this, kClose);
}

void StartPopup::OnCreated() {
  // The first two games get the preview for free.
  if (GameData::Instance()->PlayCount() <= 1) {
    // Sets the flag directly instead of calling TakePreview, so a free preview is not added to
    // ConsumePreview.
    isPreviewEnabled = true;
    ShowTaken(coinPreview, adsPreview, checkPreview);
  }
}

void StartPopup::ShowTaken(eng::ui::Button* coin, eng::ui::Button* ads, eng::Node* check) {
  coin->SetActive(false);
  ads->SetActive(false);
  check->SetActive(true);
}

void StartPopup::OpenShop() {
  // What was bought there changed the balance: the scene's coin counter follows when it closes.
  if (LumPopup* shop = EndlessFlow::OpenBeside(TemplatePool::POPUP_SHOP, Parent())) {
    // Captures the balance at opening and compares it at closing: 40 before and 540 after raises
    // the event, 40 and 40 does not. The lambda holds no pointer to this popup, so it does not
    // matter which of the two goes first.
    shop->onClose = [before = GameData::Instance()->Coin()] {
      if (GameData::Instance()->Coin() != before) onCoinValueChanged.Raise();
    };
  }
}

// Common end of the coin and video paths. It neither takes payment nor tests the flag, so callers
// must have done both.
void StartPopup::Take512() {
  GameData::Instance()->SetConsume512(Saturating::Add(GameData::Instance()->Consume512(), 1));
  isStart512Enabled = true;
  ShowTaken(coin512, ads512, check512);
}

void StartPopup::TakePreview() {
  GameData::Instance()->SetConsumePreview(Saturating::Add(GameData::Instance()->ConsumePreview(), 1));
  isPreviewEnabled = true;
  ShowTaken(coinPreview, adsPreview, checkPreview);
}

void StartPopup::OnClickBuy512Coin() {
  if (isStart512Enabled) return;
  GameData* data = GameData::Instance();
  // The price itself is enough: 100 coins pass and leave 0, while 99 open the shop and buy
  // nothing. After shopping the player has to press the button again.
  if (data->Coin() < kOptionPrice) {
    OpenShop();
    return;
  }
  data->AddCoin(-kOptionPrice);
  Take512();
  onCoinValueChanged.Raise();
  EndlessFlow::PlaySound("Use Item");
  EndlessFlow::LogEvent("Coin_Block512");
}

void StartPopup::OnClickBuy512Ads() {
  if (isStart512Enabled) return;
  // The reward arrives through a callback, by which time the popup may be gone or the option
  // bought with coins. The weak reference and the second flag check cover both cases, so the
  // option is not counted twice. The balance is untouched, so onCoinValueChanged is not raised.
  eng::NodeRef<StartPopup> self(this);
  EndlessFlow::RewardVideo(this, "Game_Block512", [self] {
    StartPopup* me = self.Get();
    if (!me || me->isStart512Enabled) return;
    me->Take512();
    EndlessFlow::PlaySound("Use Item");
    EndlessFlow::LogEvent("Reward_Block512");
  });
}

void StartPopup::OnClickBuyPreviewCoin() {
  if (isPreviewEnabled) return;
  GameData* data = GameData::Instance();
  if (data->Coin() < kOptionPrice) {
    OpenShop();
    return;
  }
  data->AddCoin(-kOptionPrice);
  TakePreview();
  onCoinValueChanged.Raise();
  EndlessFlow::PlaySound("Use Item");
  EndlessFlow::LogEvent("Coin_Preview");
}

void StartPopup::OnClickBuyPreviewAds() {
  if (isPreviewEnabled) return;
  eng::NodeRef<StartPopup> self(this);
  EndlessFlow::RewardVideo(this, "Game_Preview", [self] {
    StartPopup* me = self.Get();
    if (!me || me->isPreviewEnabled) return;
    me->TakePreview();
    EndlessFlow::PlaySound("Use Item");
    EndlessFlow::LogEvent("Reward_Preview");
  });
}

void StartPopup::OnClickStart() {
  if (!btnStart->interactable) return;
  // The button's own state is the once-only guard, so a second press cannot report the options
  // again. onStart runs before the closing clip because the game scene starts its round when the
  // popup closes and needs the options by then.
  btnStart->interactable = false;
  if (onStart) onStart(isStart512Enabled, isPreviewEnabled);
  GetAnimator()->Play(kClose);
}

void StartPopup::OnClickClose() {
  Indicator* indicator = Indicator::Instance();
  if (indicator->cgFade) {
    indicator->cgFade->alpha = 1.0f;
    indicator->cgFade->SetActive(true);
  }
  EndlessFlow::FadeScene(Define::SCENE_TITLE);
}

void StartPopup::OnBackButtonPressed() {
  // Ignored during a fade, so that a repeated back press does not request the title scene again.
  if (Indicator::Instance()->IsFading()) return;
  OnClickClose();
}
