/*
 * Builds and runs the result popup after a lost endless game. The constructor lays out the
 * widgets, OnCreated fills in the saved values, Start loads the board picture, and SetScore,
 * called from outside, shows the final score and pays its bonus. Coin rewards are added to
 * GameData first and animated afterwards, so the balance does not depend on the animation
 * finishing. Popups opened from here are siblings under the same parent, so their close callbacks
 * check that this popup still exists.
 */
#include "play_field/FailPopup.h"

#include <SDL_image.h>

#include <filesystem>

#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/sprite.h"
#include "play_field/BaseGameScene.h"
#include "play_field/EffectManager.h"
#include "play_field/EndlessFlow.h"
#include "server/NetworkManager.h"
#include "shell/LumAnimation.h"
#include "shell/LumMisc.h"
#include "player/Define.h"
#include "player/BingoBonusPopup.h"
#include "player/GameData.h"
#include "shell/PopupKit.h"

namespace {
// Used both to name the clip and to play it in OnClickZoom; the two have to match.
constexpr const char* kZoomOpen = "Zoom My Screen Open";

// The zoom panel fades in within 0.15 s while the picture grows from half size to 1.05 at 0.18 s
// and settles at 1 at 0.25 s. The second track finds its node by name, so renaming
// imgScreenshotZoom in the constructor would break it.
eng::AnimationClip ZoomOpenClip() {
  eng::AnimationClip clip;
  clip.name = kZoomOpen;
  clip.length = 0.25f;
  clip.Track("", eng::AnimProperty::Alpha, {{0, 0}, {0.15f, 1}});
  clip.Track("imgScreenshotZoom", eng::AnimProperty::Scale, {{0, 0.5f}, {0.18f, 1.05f}, {0.25f, 1}});
  return clip;
}
}  // namespace

// The upper bound is exclusive, so 51 makes 50 the highest bonus. A score of 999 pays nothing, and
// 1000 pays at least 20.
int FailPopup::RollScoreBonus(int score) { return score >= 1000 ? eng::Rng().Range(20, 51) : 0; }

// Builds the whole tree in drawing order, with the zoom panel after the main panel so that it
// covers it. The listeners capture a plain this, which holds because the buttons are descendants
// of the popup and go with it. Texts get placeholders here; the saved values arrive in OnCreated.
FailPopup::FailPopup() : LumPopup("FailPopup") {
  using namespace PopupKit;
  AddBackdrop(this, 190);
  eng::Node* panel = AddPanel(this, {680, 1080}, {0, 10});
  AddTitle(panel, eng::Loc().Get("Result_Title"));

  txtCoin = AddCoinRow(panel, "txtCoin", "0", {0, 440}, 38);
  iconCoin = panel->FindPath("txtCoinRow/imgCoin");
  // The coin flights need a target node, so the number itself stands in when the row has no icon.
  if (!iconCoin) iconCoin = txtCoin;

  // The board picture of the lost game; a tap zooms it.
  auto* frame = AddIcon(panel, "imgScreenshotFrame", "Sprites/UI/panel_dark", {-150, 190}, {300, 380});
  frame->preserveAspect = false;
  imgScreenshot = AddIcon(frame, "imgScreenshot", "Sprites/UI/board_bg", {0, 0}, {276, 356});
  imgScreenshot->preserveAspect = true;
  auto* zoom = frame->Add<eng::ui::Button>("btnZoom");
  zoom->FillParent();
  // A fully transparent button laid over the frame: it takes the tap without hiding the picture.
  zoom->color = eng::Color::Clear();
  zoom->AddListener([this] { OnClickZoom(); });
  AddIcon(frame, "imgZoomHint", "Sprites/Icons/arrow_right", {118, -158}, {40, 40})->rotation = 45;

  AddLabel(panel, "lblScore", eng::Loc().Get("Endless_Score"), 32, {175, 330}, {280, 44}, kTextMuted);
  txtScore = AddLabel(panel, "txtScore", "0", 64, {175, 270}, {290, 80});
  bestScore = AddIcon(panel, "bestScore", "Sprites/UI/button_purple", {175, 205}, {250, 76});
  static_cast<eng::ui::Image*>(bestScore)->preserveAspect = false;
  AddIcon(bestScore, "imgCrown", "Sprites/Icons/crown", {-82, 4}, {44, 44});
  AddLabel(bestScore, "txtNewBest", eng::Loc().Get("Result_NewBest"), 28, {20, 4}, {160, 44}, kTextLight);
  bestScore->SetActive(false);
  AddLabel(panel, "lblTopScore", eng::Loc().Get("Endless_Best"), 30, {175, 140}, {280, 40}, kTextMuted);
  txtTopScore = AddLabel(panel, "txtTopScore", "0", 44, {175, 95}, {290, 56}, kTextGold);
  // The world rank; a tap opens the ranking.
  auto* rank = AddButton(panel, "btnResultRank", "", ButtonStyle::Purple, {175, 30}, {250, 60});
  rank->AddListener([this] { OnClickRank(); });
  AddIcon(rank, "imgCrown", "Sprites/Icons/crown", {-90, 2}, {40, 40});
  txtRank = AddLabel(rank, "txtRank", "-", 30, {22, 2}, {180, 44}, kTextLight);

  btnRewardCoin = AddButton(panel, "btnRewardCoin", "", ButtonStyle::Secondary, {0, -60}, {520, 104});
  btnRewardCoin->AddListener([this] { OnClickRewardCoin(); });
  AddIcon(btnRewardCoin, "imgVideo", "Sprites/Icons/video", {-120, 4}, {64, 64});
  iconRewardCoin = AddIcon(btnRewardCoin, "iconRewardCoin", "Sprites/Icons/coin", {-40, 4}, {56, 56});
  AddLabel(btnRewardCoin, "txtRewardCoin", "+100", 44, {60, 4}, {160, 64}, kTextLight);

  auto* share = AddButton(panel, "btnShare", eng::Loc().Get("Endless_Share"), ButtonStyle::Blue, {-210, -190},
                          {180, 92}, ButtonExtras{"Sprites/Icons/share", "", 30});
  share->AddListener([this] { OnClickShare(); });
  auto* record = AddButton(panel, "btnRecord", eng::Loc().Get("Endless_Record"), ButtonStyle::Blue, {-20, -190},
                           {180, 92}, ButtonExtras{"Sprites/Icons/record", "", 30});
  record->AddListener([this] { OnClickRecord(); });
  auto* shop = AddButton(panel, "btnShop", "", ButtonStyle::Blue, {145, -190}, {110, 92},
                         ButtonExtras{"Sprites/Icons/shop", "", 30});
  shop->AddListener([this] { OnClickShop(); });
  auto* bingo = AddButton(panel, "btnBingo", "", ButtonStyle::Purple, {265, -190}, {110, 92},
                          ButtonExtras{"Sprites/Icons/gift", "", 30});
  bingo->AddListener([this] { OnClickBingo(); });
  auto* dot = AddIcon(bingo, "redBingo", "Sprites/Icons/circle", {44, 36}, {28, 28});
  dot->color = eng::Color::Hex(0xff3b4e);
  // Hidden until RefreshBingo has asked whether there is a line to collect.
  dot->SetActive(false);
  redBingo = dot;

  auto* restart = AddButton(panel, "btnRestart", eng::Loc().Get("Result_PlayAgain"), ButtonStyle::Primary,
                            {0, -330}, {520, 120}, ButtonExtras{"Sprites/Icons/play", "", 46});
  restart->AddListener([this] { OnClickRestart(); });
  auto* home = AddButton(panel, "btnHome", eng::Loc().Get("Endless_Home"), ButtonStyle::Gray, {0, -455},
                         {300, 84}, ButtonExtras{"", "", 32});
  home->AddListener([this] { OnClickClose(); });
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  // The zoomed picture over everything; a tap anywhere closes it.
  auto* zp = Add<eng::ui::Button>("zoomPanel");
  zp->FillParent();
  zp->color = eng::Color(0, 0, 0, 220);
  // Keeps the full-screen backdrop from shrinking under the finger, which would bare the edges of
  // the popup behind it.
  zp->pressedScale = 1.0f;
  zp->AddListener([this] { OnClickZoomClose(); });
  zoomPanel = zp;
  imgScreenshotZoom = AddIcon(zp, "imgScreenshotZoom", "Sprites/UI/board_bg", {0, 40}, {660, 1000});
  imgScreenshotZoom->preserveAspect = true;
  auto* zoomClose = AddButton(zp, "btnZoomClose", eng::Loc().Get("Close"), ButtonStyle::Gray, {0, -560},
                              kSmallButtonSize);
  zoomClose->AddListener([this] { OnClickZoomClose(); });
  zp->EnsureAnimator()->AddState(ZoomOpenClip());
  animZoom = zp;
  zoomPanel->SetActive(false);

  SetupAnimations(this, "");
}

void FailPopup::OnCreated() {
  GameData* data = GameData::Instance();
  txtCoin->SetText(Define::FormatNumber(data->Coin()));
  txtTopScore->SetText(Define::FormatNumber(data->TopScore()));
  // A rank of 0 or less counts as not known yet, and the label keeps its dash until the server's
  // event arrives.
  if (data->Rank() > 0) OnRankChanged();
  RefreshBingo();
}

void FailPopup::RefreshBingo() {
  if (redBingo) redBingo->SetActive(BingoBonusPopup::IsCollectable());
}

void FailPopup::OnClickBingo() {
  LumPopup* bingo = EndlessFlow::OpenBeside(TemplatePool::POPUP_BINGO, Parent());
  if (!bingo) return;
  // The bingo popup is a sibling and can outlive this one, so its callback holds a NodeRef instead
  // of this. On closing, both the balance and the red dot are read again, since collecting a line
  // may change them.
  eng::NodeRef<FailPopup> self(this);
  bingo->onClose = [self] {
    FailPopup* me = self.Get();
    if (!me) return;
    me->txtCoin->SetText(Define::FormatNumber(GameData::Instance()->Coin()));
    me->RefreshBingo();
  };
}

void FailPopup::OnEnable() {
  LumPopup::OnEnable();
  // The id is kept for OnDisable, which must unsubscribe with it; otherwise the event would go on
  // calling a popup that is disabled or destroyed.
  rankId_ = NetworkManager::OnRankChanged.Subscribe([this] { OnRankChanged(); });
}

void FailPopup::OnDisable() {
  NetworkManager::OnRankChanged.Unsubscribe(rankId_);
  rankId_ = 0;
  LumPopup::OnDisable();
}

void FailPopup::OnRankChanged() { txtRank->SetText("#" + LumMisc::ToOrdinal(GameData::Instance()->Rank())); }

void FailPopup::Start() {
  LumPopup::Start();
  LoadScreenshot();
  EndlessFlow::MaybeOpenReview(Parent());
}

// Puts the saved board picture into both the small frame and the zoom view, which share one
// sprite. A missing file is normal and leaves the default image in place; a file that exists but
// cannot be decoded is logged.
void FailPopup::LoadScreenshot() {
  const std::string path = EndlessFlow::ScreenshotPath();
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  if (path.empty() || !std::filesystem::exists(path, ec)) return;  // the picture stays empty
  SDL_Surface* surface = IMG_Load(path.c_str());
  if (!surface) {
    eng::LogError("FailPopup: cannot read " + path + ": " + IMG_GetError());
    return;
  }
  std::shared_ptr<eng::Sprite> sprite = eng::Sprite::FromSurface(surface, {}, "screenshot");
  SDL_FreeSurface(surface);
  imgScreenshot->sprite = sprite;
  imgScreenshotZoom->sprite = sprite;
}

void FailPopup::SetScore(int score) {
  GameData* data = GameData::Instance();
  txtScore->SetText(Define::FormatNumber(score));
  // This compares with the stored top score, so the caller has to record the game's score in
  // GameData before calling; otherwise a new best would not be marked.
  bestScore->SetActive(score == data->TopScore());
  if (scorePaid_) return;
  // Set before the roll, so a score that earns nothing also uses up the one payment, and later
  // calls only refresh the texts and the marker.
  scorePaid_ = true;
  const int bonus = RollScoreBonus(score);
  if (bonus <= 0) return;
  data->AddCoin(bonus);
  // Coin() already includes the bonus here, so the counter runs from the number still on screen up
  // to the new balance.
  LumAnimation::Instance()->AnimateFromShown(txtCoin, data->Coin(), 0.2f, 2.5f);
  eng::NodeRef<FailPopup> self(this);
  Invoke(2.0f, [self] {
    FailPopup* me = self.Get();
    if (!me) return;
    EffectManager::ShowCoinBurst(me, me->iconCoin, me->txtScore->WorldPosition(), 10, 0.2f);
    // Sounds one second into the burst, shortly before the first coin lands at 1.3 s.
    EndlessFlow::PlaySound("Many Coins", me, 1.0f);
  });
}

// Pays 100 coins once the video grants its reward. The button is hidden on payment and checked
// beforehand, so if two videos were started, the second reward finds it inactive and pays nothing.
// The amount also appears as fixed text on the button, so the two must be changed together.
void FailPopup::OnClickRewardCoin() {
  eng::NodeRef<FailPopup> self(this);
  EndlessFlow::RewardVideo(this, "Result_Coin", [self] {
    FailPopup* me = self.Get();
    if (!me || !me->btnRewardCoin->ActiveSelf()) return;
    me->btnRewardCoin->SetActive(false);
    GameData* data = GameData::Instance();
    data->AddCoin(100);
    LumAnimation::Instance()->AnimateFromShown(me->txtCoin, data->Coin(), 0.2f, 1.0f);
    EffectManager::ShowCoinBurst(me, me->iconCoin, me->iconRewardCoin->WorldPosition(), 10, 0.2f);
    EndlessFlow::PlaySound("Many Coins", me, 1.0f);
    EndlessFlow::LogEvent("Reward_FailCoin");
  });
}

void FailPopup::OnClickRestart() {
  if (isClosed) return;
  // Set before the scene change, so that the flag is already in GameData when the next game scene
  // loads.
  GameData::Instance()->isRestart = true;
  EndlessFlow::FadeScene(Define::SCENE_GAME);
}

void FailPopup::OnClickClose() { EndlessFlow::FadeScene(Define::SCENE_TITLE); }

void FailPopup::OnClickZoom() {
  zoomPanel->SetActive(true);
  animZoom->GetAnimator()->Play(kZoomOpen);
}

void FailPopup::OnClickZoomClose() { zoomPanel->SetActive(false); }

// Back undoes one layer at a time: it closes an open zoom first, and only the next press leaves
// for the title scene.
void FailPopup::OnBackButtonPressed() {
  if (zoomPanel->ActiveSelf()) {
    OnClickZoomClose();
  } else {
    OnClickClose();
  }
}

void FailPopup::OnClickShare() {
  // The download link goes along as the text of the shared picture.
  EndlessFlow::ShareImage(EndlessFlow::DownloadLink(), EndlessFlow::ScreenshotPath());
  EndlessFlow::LogEvent("Share_FailPopup");
}

void FailPopup::OnClickShop() {
  LumPopup* shop = EndlessFlow::OpenBeside(TemplatePool::POPUP_SHOP, Parent());
  if (!shop) return;
  eng::NodeRef<FailPopup> self(this);
  // A purchase can change the balance, so both counters are refreshed when the shop closes. The
  // two checks are independent: the scene's counter is updated even if this popup is gone, and the
  // popup's even if no game scene is current.
  shop->onClose = [self] {
    if (FailPopup* me = self.Get()) me->txtCoin->SetText(Define::FormatNumber(GameData::Instance()->Coin()));
    // The game's own counter stays in view behind the popup.
    if (BaseGameScene* scene = BaseGameScene::Current()) scene->OnCoinValueChanged();
  };
}

void FailPopup::OnClickRank() { EndlessFlow::OpenBeside(TemplatePool::POPUP_RANK, Parent()); }

void FailPopup::OnClickRecord() { EndlessFlow::OpenBeside(TemplatePool::POPUP_RECORD, Parent()); }
