/*
 * Builds the title screen in code and handles its taps. Build creates the node tree, stores the
 * widgets that change later and ends with Setup, which fills them from GameData and starts the
 * terms and tutorial popups. Most buttons go through OpenPopup, which looks the slot up in
 * TemplatePool and places the popup under uiPopup; its close callback refreshes what the popup may
 * have changed. The review panel is part of the screen itself and is driven by animator states.
 * Play, tournament and editor leave for another scene after setting the mode or flag in GameData.
 */
#include "shell/TitleScene.h"

#include <algorithm>
#include <memory>

#include "engine/animator.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/ui/image.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "services/Analytics.h"
#include "services/LumNative.h"
#include "shell/Indicator.h"
#include "shell/LumMisc.h"
#include "shell/LumPopup.h"
#include "shell/PopupKit.h"
#include "shell/SceneKit.h"
#include "shell/TemplatePool.h"

using eng::AnimationClip;
using eng::AnimProperty;
using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::ui::Button;
using eng::ui::Image;
using eng::ui::Text;

// Hooks that tell whether a reward is waiting. They may stay unset, which counts as "nothing to
// collect".
std::function<bool()> TitleScene::bingoCollectable;
std::function<bool()> TitleScene::stageBonusCollectable;

namespace {
// Set by Build and cleared by the destructor; null while no title exists.
TitleScene* gCurrent = nullptr;

constexpr Color kBadgeRed = Color::Hex(0xff3b4e);
constexpr Color kLabel = Color::White();
constexpr Color kMuted{200, 210, 245, 255};

using SceneKit::AddImage;
using SceneKit::AddText;

// A square button with an icon, its caption under it and a hidden red dot on its corner.
Button* AddIconButton(Node* parent, const std::string& name, const std::string& sprite, const std::string& icon,
                      const std::string& caption, Vec2 position, Node** badge = nullptr) {
  auto* button = parent->Add<Button>(name, eng::LoadSprite(sprite));
  button->size = {118, 118};
  button->position = position;
  AddImage(button, "Icon", icon, {70, 70}, {0, 6});
  AddText(button, "Caption", caption, 24, {0, -84}, {150, 36}, kLabel);
  // Without a `badge` pointer no dot is made. Otherwise the dot is handed back hidden, and Setup
  // decides whether it shows.
  if (badge) {
    *badge = AddImage(button, "Red", "Sprites/Icons/circle", {36, 36}, {50, 50}, kBadgeRed);
    (*badge)->SetActive(false);
  }
  return button;
}

void AddReviewStates(Node* panel) {
  // Gets the whole review overlay, not just its panel. Track paths start at this node: "" is the
  // overlay itself and "Panel/Stars/Star3/Fill" the third star's filling, so renaming those nodes
  // in Build breaks the clips.
  eng::Animator* animator = panel->EnsureAnimator();
  AnimationClip open;
  open.name = "Review Open";
  open.length = 0.25f;
  // The fade is done at 0.2 s, when the panel has grown from 0.6 to 1.05; it settles at 1 by 0.25
  // s.
  open.Track("", AnimProperty::Active, {{0, 1}})
      .Track("", AnimProperty::Alpha, {{0, 0}, {0.2f, 1}})
      .Track("Panel", AnimProperty::Scale, {{0, 0.6f}, {0.2f, 1.05f}, {0.25f, 1}});
  animator->AddState(open);
  AnimationClip close;
  close.name = "Review Hidden Close";
  close.length = 0.2f;
  // The overlay stays active until the fade has finished; the key at 0.1999 holds the value 1
  // right up to the switch-off at 0.2.
  close.Track("", AnimProperty::Alpha, {{0, 1}, {0.2f, 0}})
      .Track("Panel", AnimProperty::Scale, {{0, 1}, {0.2f, 0.7f}})
      .Track("", AnimProperty::Active, {{0, 1}, {0.1999f, 1}, {0.2f, 0}});
  animator->AddState(close);
  // "Review Stars N": stars 1..N lit, with a small pop of the last one.
  for (int n = 1; n <= 5; ++n) {
    AnimationClip stars;
    stars.name = "Review Stars " + std::to_string(n);
    stars.length = 0.2f;
    for (int i = 1; i <= 5; ++i) {
      // Each clip sets all five fillings, not just the lit ones. With n = 3, stars 1 to 3 get 1
      // and stars 4 and 5 get 0, so going down from five stars to three also clears the last two.
      stars.Track("Panel/Stars/Star" + std::to_string(i) + "/Fill", AnimProperty::Active, {{0, i <= n ? 1.0f : 0.0f}});
    }
    stars.Track("Panel/Stars/Star" + std::to_string(n), AnimProperty::Scale, {{0, 1}, {0.1f, 1.25f}, {0.2f, 1}});
    animator->AddState(stars);
  }
}
}  // namespace

TitleScene::TitleScene() : Node("TitleScene") {}

TitleScene::~TitleScene() {
  // A new title may have been built before this one is destroyed; then gCurrent already points to
  // the new one and must be left alone.
  if (gCurrent == this) gCurrent = nullptr;
}

TitleScene* TitleScene::Current() { return gCurrent; }

TitleScene* TitleScene::Build(Node* root) {
  // The root owns the title. The button listeners below keep this raw pointer, which works because
  // the buttons are descendants of the title.
  auto* s = root->Add<TitleScene>();
  s->FillParent();
  gCurrent = s;
  GameData* data = GameData::Instance();
  eng::Localization& loc = eng::Loc();

  AddImage(s, "Background", "Sprites/UI/background", {0, 0}, {0, 0})->FillParent();

  // Holds the regular controls in one node, so that RunTutorialStep can hide them together. The
  // review panel and the popups are its siblings and are not hidden with it.
  Node* ui = s->Add<Node>("uiParent");
  ui->FillParent();
  s->uiParent = ui;

  // --- top bar: coins, stage, switches ---
  Node* top = ui->Add<Node>("Top");
  top->position = {0, 590};
  top->size = {750, 110};
  AddImage(top, "CoinBar", "Sprites/UI/bar_bg", {230, 64}, {-220, 0}, {20, 30, 70, 200});
  AddImage(top, "CoinIcon", "Sprites/Icons/coin", {56, 56}, {-300, 0});
  s->txtCoin = AddText(top, "txtCoin", "0", 38, {-200, 0}, {150, 56}, kLabel, eng::ui::HAlign::Left);
  auto* shopPlus = top->Add<Button>("btnShop", eng::LoadSprite("Sprites/UI/button_green"));
  shopPlus->size = {52, 52};
  shopPlus->position = {-80, 0};
  AddImage(shopPlus, "Icon", "Sprites/Icons/shop", {36, 36}, {0, 0});
  shopPlus->AddListener([s] { s->OnClickShop(); });

  auto* sound = top->Add<Button>("btnSound", eng::LoadSprite("Sprites/UI/button_blue"));
  sound->size = {84, 84};
  sound->position = {210, 0};
  // Both icons lie on the same spot; RefreshSwitches shows exactly one of them.
  s->soundOn = AddImage(sound, "soundOn", "Sprites/Icons/sound_on", {56, 56}, {0, 0});
  s->soundOff = AddImage(sound, "soundOff", "Sprites/Icons/sound_off", {56, 56}, {0, 0});
  sound->AddListener([s] { s->OnClickSound(); });
  auto* vibe = top->Add<Button>("btnVibe", eng::LoadSprite("Sprites/UI/button_blue"));
  vibe->size = {84, 84};
  vibe->position = {310, 0};
  s->vibeOn = AddImage(vibe, "vibeOn", "Sprites/Icons/vibe_on", {56, 56}, {0, 0});
  s->vibeOff = AddImage(vibe, "vibeOff", "Sprites/Icons/vibe_off", {56, 56}, {0, 0});
  vibe->AddListener([s] { s->OnClickVibe(); });

  // --- the logo, with the hidden administrator spot on it ---
  AddImage(ui, "Logo", "Sprites/UI/logo", {600, 300}, {0, 320});
  auto* spot = ui->Add<Button>("btnD", nullptr);
  spot->size = {120, 120};
  spot->color = {255, 255, 255, 0};  // invisible: only the ones who know tap there
  spot->position = {0, 360};
  spot->AddListener([s] { s->OnClickD(); });

  // --- best score and rank ---
  auto* best = ui->Add<Button>("btnTopScore", eng::LoadSprite("Sprites/UI/panel_dark"));
  best->size = {300, 120};
  best->position = {-165, 80};
  AddImage(best, "Icon", "Sprites/Icons/crown", {56, 56}, {-110, 0});
  AddText(best, "Caption", loc.Get("Title_Best"), 26, {25, 26}, {200, 36}, kMuted);
  s->txtTopScore = AddText(best, "txtTopScore", "0", 42, {25, -18}, {200, 52}, kLabel);
  best->AddListener([s] { s->OnClickTopScore(); });
  auto* rank = ui->Add<Button>("btnRank", eng::LoadSprite("Sprites/UI/panel_dark"));
  rank->size = {300, 120};
  rank->position = {165, 80};
  AddImage(rank, "Icon", "Sprites/Icons/trophy", {56, 56}, {-110, 0});
  AddText(rank, "Caption", loc.Get("Title_Rank"), 26, {25, 26}, {200, 36}, kMuted);
  // The dash stays until a rank is known.
  s->txtRank = AddText(rank, "txtRank", "-", 42, {25, -18}, {200, 52}, kLabel);
  rank->AddListener([s] { s->OnClickRank(); });

  // --- the three modes ---
  PopupKit::ButtonExtras playExtras;
  playExtras.icon = "Sprites/Icons/play";
  playExtras.fontSize = 56;
  PopupKit::AddButton(ui, "btnPlay", loc.Get("Title_Play"), PopupKit::ButtonStyle::Primary, {0, -120}, {460, 140},
                      playExtras)
      ->AddListener([s] { s->OnClickPlay(); });
  auto* stage = PopupKit::AddButton(ui, "btnStage", loc.Get("Title_Stage"), PopupKit::ButtonStyle::Secondary,
                                    {0, -275}, {460, 112});
  stage->AddListener([s] { s->OnClickStage(); });
  AddImage(stage, "StagePill", "Sprites/UI/bar_bg", {96, 52}, {172, 0}, {20, 80, 40, 170});
  s->txtStage = AddText(stage, "txtStage", "1", 30, {172, 0}, {84, 44}, kLabel);
  PopupKit::AddButton(ui, "btnTournament", loc.Get("Title_Tournament"), PopupKit::ButtonStyle::Blue, {0, -405},
                      {460, 112})
      ->AddListener([s] { s->OnClickTournament(); });

  // --- the reward row ---
  const float rowY = -560;
  // The five buttons are 130 apart and 118 wide, from -260 to 260, which leaves 12 between
  // neighbours.
  AddIconButton(ui, "btnCoupon", "Sprites/UI/button_purple", "Sprites/Icons/gift", loc.Get("Title_Coupon"), {-260, rowY})
      ->AddListener([s] { s->OnClickCoupon(); });
  AddIconButton(ui, "btnBingo", "Sprites/UI/button_blue", "Sprites/Icons/star", loc.Get("Title_Bingo"), {-130, rowY},
                &s->redBingo)
      ->AddListener([s] { s->OnClickBingo(); });
  AddIconButton(ui, "btnStageBonus", "Sprites/UI/button_orange", "Sprites/Icons/trophy", loc.Get("Title_StageBonus"),
                {0, rowY}, &s->redPremiumPass)
      ->AddListener([s] { s->OnClickStageBonus(); });
  AddIconButton(ui, "btnDailyBonus", "Sprites/UI/button_green", "Sprites/Icons/video", loc.Get("Title_DailyBonus"),
                {130, rowY}, &s->redDailyBonus)
      ->AddListener([s] { s->OnClickDailyBonus(); });
  AddIconButton(ui, "btnReviewOpen", "Sprites/UI/button_blue", "Sprites/Icons/star_empty", loc.Get("Title_Review"),
                {260, rowY})
      ->AddListener([s] { s->OnClickOpenReview(); });

  s->btnEditor = PopupKit::AddButton(ui, "btnEditor", loc.Get("Title_Editor"), PopupKit::ButtonStyle::Purple,
                                     {-250, 480}, {200, 72});
  s->btnEditor->AddListener([s] { s->OnClickEditor(); });
  // Appears only when Setup finds IsSB set or OnClickD is granted.
  s->btnEditor->SetActive(false);

  // --- the review panel (closed until its button opens it) ---
  Node* review = s->Add<Node>("animReview");
  review->FillParent();
  s->animReview = review;
  PopupKit::AddBackdrop(review);
  Image* panel = PopupKit::AddPanel(review, {620, 470});
  PopupKit::AddTitle(panel, loc.Get("Review_Title"));
  PopupKit::AddLabel(panel, "txtMessage", loc.Get("Review_Desc"), 32, {0, 100}, {540, 110});
  Node* stars = panel->Add<Node>("Stars");
  stars->position = {0, -10};
  stars->size = {560, 110};
  s->animReviewStar = stars;
  for (int i = 1; i <= 5; ++i) {
    auto* star = stars->Add<Button>("Star" + std::to_string(i), eng::LoadSprite("Sprites/Icons/star_empty"));
    star->size = {96, 96};
    // Centres the row on the third star: i = 1 gives -212, i = 3 gives 0, i = 5 gives 212. At a
    // width of 96 that leaves 10 between stars.
    star->position = {(i - 3) * 106.0f, 0};
    AddImage(star, "Fill", "Sprites/Icons/star", {96, 96}, {0, 0})->SetActive(false);
    // `i` is captured by value, so each star keeps its own number after the loop has moved on.
    star->AddListener([s, i] { s->OnClickReviewStar(i); });
  }
  // Placed at x 232, close to the fifth star at 212; it goes away once five stars are chosen.
  s->reviewFinger = AddImage(panel, "reviewFinger", "Sprites/Icons/finger", {80, 80}, {232, -80});
  s->btnSubmitReview = PopupKit::AddButton(panel, "btnSubmitReview", loc.Get("Review_Submit"),
                                           PopupKit::ButtonStyle::Primary, {0, -150});
  s->btnSubmitReview->AddListener([s] { s->OnClickReview(); });
  s->btnSubmitReview->SetActive(false);
  PopupKit::AddCloseButton(panel)->AddListener([s] { s->OnClickCloseReview(); });
  AddReviewStates(review);
  review->SetActive(false);

  // The parent of the popups opened by OpenPopup. It has to stay outside uiParent, or the tutorial
  // popup would vanish together with the controls it hides.
  Node* popups = s->Add<Node>("uiPopup");
  popups->FillParent();
  s->uiPopup = popups;

  (void)data;
  // Has to come last, since Setup uses the widgets stored above without null checks.
  s->Setup();
  return s;
}

void TitleScene::Setup() {
  GameData* data = GameData::Instance();
  txtStage->SetText(std::to_string(data->Stage()));
  txtCoin->SetText(std::to_string(data->Coin()));
  txtTopScore->SetText(std::to_string(data->TopScore()));
  RefreshSwitches();
  // A stage beyond the last level is held at LEVEL_MAX for playing, while the label above still
  // shows the real number.
  data->playingLevel = std::min(data->Stage(), Define::LEVEL_MAX);
  // A rank of 0 or less means none is known yet, so the dash from Build stays.
  if (data->Rank() > 0) txtRank->SetText("#" + LumMisc::ToOrdinal(data->Rank()));
  // The hook is tested first because calling an empty std::function throws.
  redBingo->SetActive(bingoCollectable && bingoCollectable());
  redPremiumPass->SetActive(stageBonusCollectable && stageBonusCollectable());
  const int64_t today = Ticks::TodayLocalMidnight();
  // The first visit on a new day starts the count again at 0. If the device clock is set back,
  // today is earlier than the stored day and the count is kept.
  if (data->DailyBonusDay() < today) {
    data->SetDailyBonusDay(today);
    data->SetDailyBonusCount(0);
  }
  // The dot shows at counts 0, 1 and 2 and is hidden from 3 on.
  redDailyBonus->SetActive(data->DailyBonusCount() <= 2);
  if (data->IsSB()) btnEditor->SetActive(true);

  // The terms are asked for only on devices set to Korean, and only until they are accepted.
  if (eng::Prefs().GetInt(Define::IS_TERM_ACCEPT, 0) != 1 && eng::Device().systemLanguage == "Korean") {
    // The tutorial waits for the terms popup to close, so the two do not overlap. If the popup
    // cannot be opened its callback will not run, so the step is started directly.
    if (!OpenPopup(TemplatePool::POPUP_TERM, [this] { RunTutorialStep(); })) RunTutorialStep();
  } else {
    RunTutorialStep();
  }
  Analytics::SetScreen(Define::SCENE_TITLE);
}

void TitleScene::RunTutorialStep() {
  GameData* data = GameData::Instance();
  // Only for a player who has neither played a game nor finished the tutorial; either one is
  // enough to skip it.
  if (data->PlayCount() != 0 || eng::Prefs().GetInt(Define::TUTORIAL, 0) == 1) return;
  uiParent->SetActive(false);
  // The flag is stored when the popup closes, not when it opens, so leaving the app halfway shows
  // the tutorial again next time.
  const bool opened = OpenPopup(TemplatePool::POPUP_TUTORIAL, [this] {
    uiParent->SetActive(true);
    eng::Prefs().SetInt(Define::TUTORIAL, 1);
  });
  // No callback will come in this case, and without this line the title would stay without its
  // controls.
  if (!opened) uiParent->SetActive(true);
}

void TitleScene::RefreshSwitches() {
  // Reads the stored settings instead of flipping the icons, so they match GameData after each
  // call.
  const bool sound = GameData::Instance()->IsSoundFxOn();
  soundOn->SetActive(sound);
  soundOff->SetActive(!sound);
  const bool vibe = GameData::Instance()->IsVibrationOn();
  vibeOn->SetActive(vibe);
  vibeOff->SetActive(!vibe);
}

void TitleScene::RefreshCoin() { txtCoin->SetText(std::to_string(GameData::Instance()->Coin())); }

bool TitleScene::OpenPopup(const std::string& slot, std::function<void()> onClose) {
  // Checked up front so the log names the screen that asked. On a false result `onClose` is
  // dropped without being called, and callers that depend on it must handle that themselves.
  if (!TemplatePool::Instance()->Has(slot)) {
    eng::LogError("TitleScene: " + slot + " is not available in this build");
    return false;
  }
  LumPopup* popup = LumPopup::Create<LumPopup>(slot, uiPopup);
  if (!popup) return false;
  popup->onClose = std::move(onClose);
  return true;
}

void TitleScene::OnEnable() {
  // Allows one subscription at a time; a second one would overwrite the handle needed to remove
  // the first.
  if (subscribed_) return;
  rankSubscription_ = NetworkManager::OnRankChanged.Subscribe([this] { OnRankChanged(); });
  subscribed_ = true;
}

void TitleScene::OnDisable() {
  if (!subscribed_) return;
  // The callback holds a raw `this`, so it is taken off while the title is disabled.
  NetworkManager::OnRankChanged.Unsubscribe(rankSubscription_);
  subscribed_ = false;
}

void TitleScene::Update(float) {
  LumPopup::HandleBackKey([this] { OpenPopup(TemplatePool::POPUP_EXIT, nullptr); });
}

void TitleScene::OnRankChanged() {
  txtRank->SetText("#" + LumMisc::ToOrdinal(GameData::Instance()->Rank()));
}

void TitleScene::OnClickPlay() {
  // Set before the fade starts, so the mode is in place when the next scene is loaded.
  GameData::Instance()->gameMode = GameMode::Solo;
  Indicator::Instance()->FadeScene(Define::SCENE_GAME);
}

void TitleScene::OnClickTournament() {
  // Tested before the mode is changed, so a tap that leads nowhere leaves gameMode as it was.
  if (!eng::Engine::Get().HasScene(Define::SCENE_TOURNAMENT)) {
    eng::LogError("TitleScene: the tournament is not available in this build");
    return;
  }
  GameData::Instance()->gameMode = GameMode::Tournament;
  Indicator::Instance()->FadeScene(Define::SCENE_TOURNAMENT);
}

void TitleScene::OnClickStage() {
  // The mode stays at Stage if the list is closed without a choice; the play and tournament
  // buttons set their own before they leave.
  GameData::Instance()->gameMode = GameMode::Stage;
  OpenPopup(TemplatePool::POPUP_STAGE_LIST, nullptr);
}

void TitleScene::OnClickShop() {
  OpenPopup(TemplatePool::POPUP_SHOP, [this] { RefreshCoin(); });
}

void TitleScene::OnClickCoupon() {
  OpenPopup(TemplatePool::POPUP_COUPON, [this] { RefreshCoin(); });
}

void TitleScene::OnClickBingo() {
  OpenPopup(TemplatePool::POPUP_BINGO, [this] {
    RefreshCoin();
    // Asked again because the reward may have been collected while the popup was open.
    redBingo->SetActive(bingoCollectable && bingoCollectable());
  });
}

void TitleScene::OnClickStageBonus() {
  OpenPopup(TemplatePool::POPUP_STAGE_BONUS, [this] {
    RefreshCoin();
    redPremiumPass->SetActive(stageBonusCollectable && stageBonusCollectable());
  });
}

void TitleScene::OnClickDailyBonus() {
  OpenPopup(TemplatePool::POPUP_DAILY_BONUS, [this] {
    RefreshCoin();
    // The counterpart of the limit in Setup: the third bonus of the day puts the dot out.
    if (GameData::Instance()->DailyBonusCount() == 3) redDailyBonus->SetActive(false);
  });
}

void TitleScene::OnClickSound() {
  GameData* data = GameData::Instance();
  data->SetIsSoundFxOn(!data->IsSoundFxOn());
  RefreshSwitches();
}

void TitleScene::OnClickVibe() {
  GameData* data = GameData::Instance();
  data->SetIsVibrationOn(!data->IsVibrationOn());
  RefreshSwitches();
}

void TitleScene::OnClickRank() { OpenPopup(TemplatePool::POPUP_RANK, nullptr); }

void TitleScene::OnClickTopScore() { OpenPopup(TemplatePool::POPUP_RECORD, nullptr); }

void TitleScene::OnClickOpenReview() {
  // Clears what the last visit left behind, since the panel is hidden on closing and not rebuilt:
  // the rating, the submit button, the finger and the lit stars.
  reviewStar = 0;
  btnSubmitReview->SetActive(false);
  reviewFinger->SetActive(true);
  // The overlay starts inactive and the closing clip ends inactive, so it is switched on before
  // its animator plays.
  animReview->SetActive(true);
  for (int i = 1; i <= 5; ++i) animReviewStar->FindPath("Star" + std::to_string(i) + "/Fill")->SetActive(false);
  animReview->GetAnimator()->Play("Review Open");
}

void TitleScene::OnClickReviewStar(int star) {
  // Clips exist only for 1 to 5 stars.
  if (star < 1 || star > 5) return;
  reviewStar = star;
  // Once hidden, the finger stays away even if the rating is lowered afterwards; reopening the
  // panel brings it back.
  if (star == 5) reviewFinger->SetActive(false);
  // Submitting becomes possible only after a star has been chosen.
  btnSubmitReview->SetActive(true);
  animReview->GetAnimator()->Play("Review Stars " + std::to_string(star));
}

void TitleScene::OnClickReview() {
  // Five stars lead to the platform's review dialog, or to the store page if that reports failure.
  // With one to four stars the panel just closes, and the rating is not passed on from here.
  if (reviewStar == 5) {
    // The callback captures nothing from the title, so it may arrive after the title is gone.
    LumNative::Instance()->ShowNativeReview([](bool ok) {
      if (!ok) LumNative::Instance()->OpenUrl(Define::Settings().storePageLink);
    });
  }
  OnClickCloseReview();
}

// The clip itself switches the overlay off at its end; deactivating it here would cut the fade
// short.
void TitleScene::OnClickCloseReview() { animReview->GetAnimator()->Play("Review Hidden Close"); }

void TitleScene::OnClickD() {
  // Compares for equality, so only the tap that brings the count to exactly kAdminTaps sends the
  // request; further taps return here.
  if (++dcnt != kAdminTaps) return;
  Indicator::Instance()->Show(true);
  // Captured by value below, so the flag can still be read when the title no longer exists.
  std::shared_ptr<bool> alive = AliveToken();
  NetworkManager::Instance()->IsAdmin([this, alive](bool yes) {
    // Comes before the check of `alive`: the indicator was shown above and would otherwise stay up
    // over the next scene.
    Indicator::Instance()->Hide();
    // An answer that arrives after the title was left is dropped: it grants nothing elsewhere.
    if (!yes || !*alive) return;
    GameData::Instance()->SetIsSB(true);
    Indicator::Instance()->ShowMessage("Granted!", 1.0f);
    // Setup has already run, so the button has to be switched on here to appear without rebuilding
    // the title.
    btnEditor->SetActive(true);
  });
}

void TitleScene::OnClickEditor() {
  // Checked before isEditing is set, so a failed tap does not leave the flag on.
  if (!eng::Engine::Get().HasScene(Define::SCENE_STAGE)) {
    eng::LogError("TitleScene: the level editor is not available in this build");
    return;
  }
  GameData::Instance()->isEditing = true;
  eng::Engine::Get().LoadSceneAsync(Define::SCENE_STAGE);
}
