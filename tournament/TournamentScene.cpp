/*
 * Builds and runs the tournament lobby. Build creates the node tree and fills the player's card
 * from GameData; Start asks the server for the tournament, and the answer comes through the two
 * events subscribed in OnEnable. A successful load starts the countdown, redraws the record and
 * opens the popups due on this visit. The record, the server's status and isTimerRunning together
 * decide which play buttons show. A round begins by setting the mode in GameData and fading to the
 * game scene, and a reload is a fade to this same scene.
 */
#include "tournament/TournamentScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/number_format.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/wall_clock.h"
#include "play_field/EffectManager.h"
#include "play_field/MathUtil.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "protocol/UserLevel.h"
#include "server/NetworkManager.h"
#include "server/ScrollListAdapter.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ReviewGate.h"
#include "shell/Indicator.h"
#include "shell/LumAnimation.h"
#include "shell/LumMisc.h"
#include "shell/LumPopup.h"
#include "shell/PopupKit.h"
#include "shell/SceneKit.h"
#include "shell/SFXManager.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"
#include "tournament/TournamentLobbyRules.h"

using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::ui::Button;
using eng::ui::Image;
using eng::ui::Text;

namespace {
// Set by Build and cleared by the destructor; null while no lobby has been built.
TournamentScene* gCurrent = nullptr;

constexpr Color kLabel = Color::White();
constexpr Color kMuted{200, 210, 245, 255};
constexpr Color kGold = Color::Hex(0xffd54a);
// A played round: its label and its score.
constexpr Color kRoundPlayed{134, 148, 223, 255};
constexpr Color kScorePlayed{192, 202, 255, 255};
// A round not played yet.
constexpr Color kRoundOpen{110, 120, 170, 255};
constexpr Color kScoreOpen{120, 130, 180, 255};
// The term a score cell shows while its round is not played, and the one that means plain text.
constexpr const char* kTermNoScore = "Tournament_NoScore";
constexpr const char* kTermPlain = "-";

constexpr Vec2 kListSize{640, 440};
// Shared by the ranking card, the list and the empty-list text, so the three stay on top of each
// other.
constexpr float kListY = -428;

Image* AddImage(Node* parent, const std::string& name, const std::string& sprite, Vec2 size, Vec2 position,
                Color color = Color::White()) {
  return SceneKit::AddImage(parent, name, sprite, size, position, color);
}

Text* AddText(Node* parent, const std::string& name, const std::string& text, int fontSize, Vec2 position, Vec2 size,
              Color color = kLabel, eng::ui::HAlign align = eng::ui::HAlign::Center) {
  return SceneKit::AddText(parent, name, text, fontSize, position, size, color, align);
}

// A round icon button of the top bar.
Button* AddBarButton(Node* parent, const std::string& name, const char* sprite, const std::string& icon, Vec2 position) {
  auto* button = parent->Add<Button>(name, eng::LoadSprite(sprite));
  button->size = {84, 84};
  button->position = position;
  AddImage(button, "Icon", icon, {54, 54}, {0, 0});
  return button;
}

// A dark rounded card.
Image* AddCard(Node* parent, const std::string& name, Vec2 size, Vec2 position, uint8_t opacity = 215) {
  Image* card = AddImage(parent, name, "Sprites/UI/panel_dark", size, position, Color(255, 255, 255, opacity));
  return card;
}

// The current time as microseconds since the Unix epoch, the form in which this scene compares it
// with the tournament's start and end.
std::chrono::microseconds Now() { return std::chrono::microseconds(eng::WallClock::NowUnixMicros()); }

// Null when no marks are loaded; ShowLevel then keeps the picture it has.
std::shared_ptr<eng::Sprite> LevelMark(int level) {
  const auto& marks = SpritePool::Instance()->levelMarks;
  if (marks.empty()) return nullptr;
  return marks[static_cast<size_t>(TournamentLobbyRules::LevelMarkIndex(level, static_cast<int>(marks.size())))];
}

const char* RoundTerm(int i) {
  static const char* const kTerms[] = {"Tournament_Round1", "Tournament_Round2", "Tournament_Round3",
                                       "Tournament_Round4"};
  // An index outside 0 to 3 gives the first or last term instead of reading past the table.
  return kTerms[std::clamp(i, 0, 3)];
}
}  // namespace

TournamentScene::TournamentScene() : Node("TournamentScene") {}

TournamentScene::~TournamentScene() {
  // A newer lobby may already have been registered by Build. Clearing the pointer without this
  // test would lose that one.
  if (gCurrent == this) gCurrent = nullptr;
}

TournamentScene* TournamentScene::Current() { return gCurrent; }

TournamentScene* TournamentScene::Build(Node* root) {
  auto* s = root->Add<TournamentScene>();
  s->FillParent();
  gCurrent = s;
  eng::Localization& loc = eng::Loc();
  using PopupKit::ButtonStyle;

  AddImage(s, "Background", "Sprites/UI/background", {0, 0}, {0, 0})->FillParent();
  Node* ui = s->Add<Node>("uiParent");
  ui->FillParent();

  // --- top bar: back, coins and the shop, the prize table and the rules ---
  Node* top = ui->Add<Node>("Top");
  top->position = {0, 596};
  top->size = {750, 100};
  // The listeners set in Build hold the plain scene pointer. Their buttons sit in the scene's own
  // tree, so they are not meant to be moved out of it.
  AddBarButton(top, "btnBack", "Sprites/UI/button_blue", "Sprites/Icons/arrow_left", {-318, 0})
      ->AddListener([s] { s->OnClickBack(); });
  AddImage(top, "CoinBar", "Sprites/UI/bar_bg", {230, 64}, {-120, 0}, {20, 30, 70, 200});
  s->iconCoin = AddImage(top, "iconCoin", "Sprites/Icons/coin", {56, 56}, {-200, 0});
  s->txtCoin = AddText(top, "txtCoin", "0", 38, {-100, 0}, {150, 56}, kLabel, eng::ui::HAlign::Left);
  auto* shop = top->Add<Button>("btnShop", eng::LoadSprite("Sprites/UI/button_green"));
  shop->size = {52, 52};
  shop->position = {0, 0};
  AddImage(shop, "Icon", "Sprites/Icons/shop", {36, 36}, {0, 0});
  shop->AddListener([s] { s->OnClickShop(); });
  AddBarButton(top, "btnTournamentInfo", "Sprites/UI/button_purple", "Sprites/Icons/gift", {218, 0})
      ->AddListener([s] { s->OnClickTournamentInfo(); });
  AddBarButton(top, "btnTrophyInfo", "Sprites/UI/button_orange", "Sprites/Icons/trophy", {318, 0})
      ->AddListener([s] { s->OnClickTrophyInfo(); });

  // --- the player's card: avatar (opens the profile), name, level mark, level and its bar ---
  Image* card = AddCard(ui, "ProfileCard", {700, 150}, {0, 462});
  auto* profile = card->Add<Button>("btnProfile", eng::LoadSprite("Sprites/UI/button_blue"));
  profile->size = {122, 122};
  profile->position = {-272, 0};
  s->imgAvatar = AddImage(profile, "imgAvatar", "Sprites/Avatars/avatar_0", {104, 104}, {0, 0});
  profile->AddListener([s] { s->OnClickProfile(); });
  s->txtName = AddText(card, "txtName", "", 38, {-30, 34}, {330, 52}, kLabel, eng::ui::HAlign::Left);
  s->imgLevel = AddImage(card, "imgLevel", "", {60, 60}, {-168, -32});
  s->imgLevel->preserveAspect = true;
  s->txtLevel = AddText(card, "txtLevel", "Lv.1", 32, {-86, -32}, {100, 44}, kGold, eng::ui::HAlign::Left);
  AddImage(card, "ExpBar", "Sprites/UI/bar_bg", {330, 34}, {150, -32}, {20, 30, 70, 230});
  s->imgExp = AddImage(card, "imgExp", "Sprites/UI/bar_fill", {322, 26}, {150, -32}, Color::Hex(0x8f7bff));
  s->imgExp->fillAmount = 0;
  AddText(card, "lblTP", loc.Get("Tournament_TP"), 24, {150, 6}, {330, 30}, kMuted, eng::ui::HAlign::Right);

  // --- the countdown ---
  Image* timeCard = AddCard(ui, "TimeCard", {700, 78}, {0, 340});
  AddImage(timeCard, "imgClock", "Sprites/Icons/clock", {50, 50}, {-300, 0});
  AddText(timeCard, "lblTime", loc.Get("Tournament_EndsIn"), 30, {-140, 0}, {250, 44}, kMuted, eng::ui::HAlign::Left);
  s->txtTime = AddText(timeCard, "txtTime", "-- : -- : --", 42, {150, 0}, {340, 56}, kGold, eng::ui::HAlign::Right);

  // --- the own record: rank, top score, total, and the four rounds with their bonus buttons ---
  Image* record = AddCard(ui, "RecordCard", {700, 262}, {0, 156});
  const float statX[] = {-230, 0, 230};
  const char* statTerms[] = {"Tournament_MyRank", "Tournament_TopScore", "Tournament_Total"};
  // The four arrays run in parallel, one entry per column. This one holds the addresses of the
  // scene's members, so the loop can store each label it creates.
  Text** statTexts[] = {&s->txtMyRank, &s->txtMyTopScore, &s->txtMyTotalScore};
  const char* statNames[] = {"txtMyRank", "txtMyTopScore", "txtMyTotalScore"};
  for (int i = 0; i < 3; ++i) {
    // Adding 3 skips the "txt" prefix, so "txtMyRank" gives the caption name "lblMyRank".
    AddText(record, std::string("lbl") + (statNames[i] + 3), loc.Get(statTerms[i]), 24, {statX[i], 102}, {210, 32},
            kMuted);
    *statTexts[i] = AddText(record, statNames[i], "-", 40, {statX[i], 64}, {210, 50}, kGold);
  }
  AddImage(record, "Divider", "Sprites/UI/white", {640, 2}, {0, 32}, {255, 255, 255, 40});
  for (int i = 0; i < kRounds; ++i) {
    // Four columns 170 apart and centred on zero: -255, -85, 85 and 255. The bonus button below a
    // cell uses the same x.
    const float x = -255.0f + 170.0f * i;
    Node* cell = AddImage(record, "Round" + std::to_string(i + 1), "Sprites/UI/bar_bg", {158, 96}, {x, -22},
                          {20, 30, 70, 170});
    s->txtRounds[i] = AddText(cell, "txtRound", loc.Get(RoundTerm(i)), 24, {0, 24}, {146, 32}, kRoundOpen);
    s->locMyScores[i] = kTermNoScore;
    s->txtMyScores[i] = AddText(cell, "txtMyScore", loc.Get(kTermNoScore), 34, {0, -16}, {146, 44}, kScoreOpen);
    PopupKit::ButtonExtras bonusExtras{"Sprites/Icons/video", "", 24};
    s->btnBonusRounds[i] = PopupKit::AddButton(record, "btnBonusRound" + std::to_string(i + 1),
                                               loc.Get("Tournament_Bonus"), ButtonStyle::Secondary, {x, -100},
                                               {156, 52}, bonusExtras);
    const int round = i + 1;  // regular rounds are numbered from 1, as the server counts them
    s->btnBonusRounds[i]->AddListener([s, round] { s->OnClickBonusRound(round); });
    // Hidden until ShowRecord finds all four rounds played and an offer for this one.
    s->btnBonusRounds[i]->SetActive(false);
  }

  // --- join, retry, or the calculating label ---
  PopupKit::ButtonExtras joinExtras;
  joinExtras.icon = "Sprites/Icons/play";
  joinExtras.fontSize = 50;
  // Join, Retry and the calculating label share the position {0, -70}. ShowRecord has to keep any
  // two of them from showing together.
  s->btnJoin = PopupKit::AddButton(ui, "btnJoin", loc.Get("Tournament_Join"), ButtonStyle::Primary, {0, -70},
                                   {470, 128}, joinExtras);
  s->btnJoin->AddListener([s] { s->OnClickJoin(); });
  s->btnRetry = PopupKit::AddButton(ui, "btnRetry", "", ButtonStyle::Blue, {0, -70}, {470, 140});
  AddText(s->btnRetry, "txtRetry", loc.Get("Tournament_Retry"), 44, {0, 30}, {420, 52});
  s->txtRetryFree = AddText(s->btnRetry, "txtRetryFree", loc.Get("FREE"), 32, {0, -10}, {300, 40}, kGold);
  s->txtRetryDesc =
      AddText(s->btnRetry, "txtRetryDesc", loc.Get("Tournament_RetryDesc"), 24, {0, -22}, {420, 32}, Color(225, 235, 255, 255));
  s->txtRetryFree->SetActive(false);
  s->btnRetry->AddListener([s] { s->OnClickRetry(); });
  s->btnRetry->SetActive(false);
  s->txtCalculating = AddText(ui, "txtCalculating", loc.Get("Tournament_Calculating"), 38, {0, -70}, {600, 60}, kGold);
  s->txtCalculating->SetActive(false);

  // --- the ranking ---
  AddImage(ui, "imgRankingIcon", "Sprites/Icons/crown", {44, 44}, {-110, -178});
  AddText(ui, "lblRanking", loc.Get("Tournament_Ranking"), 36, {20, -178}, {220, 48});
  AddCard(ui, "RankingCard", {680, 470}, {0, kListY}, 190);
  s->scroll = ui->Add<ScrollListAdapter>();
  s->scroll->size = kListSize;
  s->scroll->position = {0, kListY};
  s->txtRankingEmpty = AddText(ui, "txtRankingEmpty", loc.Get("Tournament_RankingEmpty"), 32, {0, kListY},
                               {560, 120}, kMuted);
  s->txtRankingEmpty->wrap = true;
  s->txtRankingEmpty->SetActive(false);
  // The success flag is ignored and only the list's content counts: a failed later page leaves the
  // rows on screen without the empty text over them.
  s->scroll->onPageLoaded = [s](bool) { s->txtRankingEmpty->SetActive(s->scroll->Items().empty()); };

  // --- the rules panel (closed until its button opens it) ---
  Node* info = ui->Add<Node>("trophyInfo");
  info->FillParent();
  s->trophyInfo = info;
  PopupKit::AddBackdrop(info);
  Image* panel = PopupKit::AddPanel(info, {640, 660});
  PopupKit::AddTitle(panel, loc.Get("Tournament_RulesTitle"));
  const char* rules[] = {"Tournament_Rule1", "Tournament_Rule2", "Tournament_Rule3", "Tournament_Rule4"};
  const char* ruleIcons[] = {"Sprites/Icons/play", "Sprites/Icons/trophy", "Sprites/Icons/video", "Sprites/Icons/gift"};
  for (int i = 0; i < 4; ++i) {
    // The rows go down in steps of 112: 200, 88, -24 and -136.
    const float y = 200.0f - 112.0f * i;
    PopupKit::AddIcon(panel, "imgRule" + std::to_string(i + 1), ruleIcons[i], {-240, y}, {64, 64});
    Text* line = PopupKit::AddLabel(panel, "txtRule" + std::to_string(i + 1), loc.Get(rules[i]), 28, {40, y},
                                    {470, 104});
    line->alignment = eng::ui::HAlign::Left;
  }
  PopupKit::AddButton(panel, "btnCloseTrophyInfo", loc.Get("OK"), ButtonStyle::Primary, {0, -262}, {240, 88})
      ->AddListener([s] { s->OnClickCloseTrophyInfo(); });
  info->SetActive(false);

  Node* popups = s->Add<Node>("uiPopup");
  popups->FillParent();
  // Parent of the popups opened here and of the coins and points that fly after a prize.
  s->uiPopup = popups;

  // Setup writes into the labels and images made above, so it has to come after them.
  s->Setup();
  return s;
}

void TournamentScene::Setup() {
  GameData* data = GameData::Instance();
  // Forgets the bonus round of an earlier game. If the number stayed, TournamentResultPopup would
  // post the next regular round as a bonus round.
  data->tournamentBonusRound = 0;
  txtCoin->SetText(std::to_string(data->Coin()));
  ShowProfile();
  // The level and the bar both come from the same points, so they cannot disagree.
  const int exp = data->Exp();
  ShowLevel(proto::GetUserLevel(exp), TournamentLobbyRules::LevelFraction(exp));
}

void TournamentScene::ShowProfile() {
  GameData* data = GameData::Instance();
  txtName->SetText(data->NickName());
  // With no sprite for the avatar, the picture already shown stays.
  if (auto avatar = SpritePool::Instance()->AvatarSprite(data->Avatar())) imgAvatar->sprite = avatar;
}

void TournamentScene::ShowLevel(int level, float fraction) {
  txtLevel->SetText("Lv." + eng::FormatN0(level, true));
  if (auto mark = LevelMark(level)) imgLevel->sprite = mark;
  imgExp->fillAmount = fraction;
}

void TournamentScene::Start() {
  // The list is ready (built with the scene); the record comes from the server at every entry.
  Indicator::Instance()->Show(true);
  // Nothing is returned here. The outcome arrives in OnTournamentDataLoaded or
  // OnTournamentDataLoadFailed, and both hide the indicator.
  NetworkManager::Instance()->GetTournamentData();
}

void TournamentScene::OnEnable() {
  // A second subscription would run each handler twice per load and overwrite the handle needed to
  // remove the first one.
  if (subscribed_) return;
  loadedSubscription_ = NetworkManager::OnTournamentDataLoaded.Subscribe([this] { OnTournamentDataLoaded(); });
  failedSubscription_ = NetworkManager::OnTournamentDataLoadFailed.Subscribe([this] { OnTournamentDataLoadFailed(); });
  subscribed_ = true;
}

void TournamentScene::OnDisable() {
  if (!subscribed_) return;
  // The events are static and outlive the scene while the handlers hold a plain this, so they have
  // to be removed when the scene is switched off.
  NetworkManager::OnTournamentDataLoaded.Unsubscribe(loadedSubscription_);
  NetworkManager::OnTournamentDataLoadFailed.Unsubscribe(failedSubscription_);
  subscribed_ = false;
}

void TournamentScene::Update(float) {
  LumPopup::HandleBackKey([this] { OnClickBack(); });
}

void TournamentScene::OnApplicationPause(bool paused) {
  if (paused) return;
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // GameData may still hold a tournament loaded by an earlier scene; hasRecord_ tells that a load
  // has succeeded in this one.
  if (!data || !hasRecord_) return;
  // The limit is 24 hours after the start, not the end time: for a start at 10:00, coming back
  // after 10:00 the next day reloads the scene.
  const auto dayAfterStart = std::chrono::microseconds((data->startTime + std::chrono::hours(24)).time_since_epoch());
  if (Now() > dayAfterStart) {
    eng::LogError("TournamentScene: back more than a day after the tournament began; reloading");
    FadeTo(Define::SCENE_TOURNAMENT);
  }
}

void TournamentScene::OnTournamentDataLoadFailed() {
  Indicator::Instance()->Hide();
  btnJoin->SetActive(false);
  // Where the ranking would be, a plain word that the server could not be reached.
  txtRankingEmpty->SetText(eng::Loc().Get("Tournament_LoadFailed"));
  // Shown only when the list has no rows, so the message does not lie over a ranking that is
  // already there.
  txtRankingEmpty->SetActive(scroll->Items().empty());
}

void TournamentScene::OnTournamentDataLoaded() {
  // A copy of the shared pointer, not a reference: the tournament stays alive through this method
  // even if GameData receives another one meanwhile.
  const std::shared_ptr<proto::TournamentModel> data = GameData::Instance()->tournamentData;
  // A load reported as successful but without a tournament is handled as a failure, since
  // ShowRecord needs the data.
  if (!data) {
    OnTournamentDataLoadFailed();
    return;
  }
  Indicator::Instance()->Hide();
  hasRecord_ = true;
  // Has to come before ShowRecord, which hides Join and Retry while isTimerRunning is false.
  StartCountdown();
  ShowRecord();

  // Before the registration the server is never asked: the list then says it is empty.
  if (scroll->Items().empty() && !scroll->isLoading && !scroll->RequestNextPage()) txtRankingEmpty->SetActive(true);

  // The popups open once per visit, however often the record is reloaded meanwhile.
  if (popupsOpened_) return;
  // Set before a popup opens, so a reload that arrives while it is up finds the flag already set.
  popupsOpened_ = true;
  // A waiting prize goes first. The first-visit popups are then left out of this visit, and their
  // stored keys stay unset, so a later one can still show them.
  if (data->tournamentResult) {
    OpenPrizePopup();
  } else {
    OpenFirstVisitPopups();
  }
}

void TournamentScene::ShowRecord() {
  // The tournament must be loaded; OnTournamentDataLoaded checks that before calling.
  const proto::TournamentModel& data = *GameData::Instance()->tournamentData;
  // A rank of zero or less means there is no place to show yet.
  txtMyRank->SetText(data.rank > 0 ? LumMisc::ToOrdinal(data.rank) : "-");
  txtMyTopScore->SetText(eng::FormatN0(data.bestScore, true));
  long long total = 0;
  // The record may be shorter or longer than the four cells; this keeps the reads below within
  // both.
  const size_t shown = std::min(data.record.size(), static_cast<size_t>(kRounds));
  for (size_t i = 0; i < static_cast<size_t>(kRounds); ++i) {
    const bool played = i < shown;
    txtRounds[i]->color = played ? kRoundPlayed : kRoundOpen;
    locMyScores[i] = played ? kTermPlain : kTermNoScore;
    txtMyScores[i]->color = played ? kScorePlayed : kScoreOpen;
    txtMyScores[i]->SetText(played ? eng::FormatN0(data.record[i], true) : eng::Loc().Get(kTermNoScore));
  }
  // Adds up the whole record, not just the rounds shown, in a type wide enough for several large
  // 32-bit scores.
  for (int32_t score : data.record) total += score;
  txtMyTotalScore->SetText(eng::FormatN0(total, true));

  // Each redraw starts from the same state, with only Join showing, and the blocks below change
  // it. Their order matters: the record decides first, then the server's status and the timer may
  // take the buttons away again.
  for (int i = 0; i < kRounds; ++i) btnBonusRounds[i]->SetActive(false);
  btnRetry->SetActive(false);
  btnJoin->SetActive(true);
  txtCalculating->SetActive(false);
  // With all four rounds played there is nothing left to join; only a retry or a bonus round can
  // follow.
  if (data.record.size() == static_cast<size_t>(kRounds)) {
    btnJoin->SetActive(false);
    if (TournamentLobbyRules::RetryOffered(data, Now())) {
      btnRetry->SetActive(true);
      if (data.retryAdsEnabled) {
        txtRetryFree->SetActive(true);
        // The free label at y -10 takes the room of the description, which moves down from -22 to
        // -50.
        txtRetryDesc->position = {0, -50};
      }
    }
    const std::array<bool, kRounds> offer = TournamentLobbyRules::BonusOffer(data);
    for (int i = 0; i < kRounds; ++i) btnBonusRounds[i]->SetActive(offer[i]);
    // The review request gives way to a prize: while a result is waiting, ShouldShow is not called
    // at all.
    if (!data.tournamentResult && ReviewGate::ShouldShow()) OpenPopup(TemplatePool::POPUP_REVIEW);
  }
  if (data.status != proto::TournamentServerStatus::Active) {
    btnJoin->SetActive(false);
    btnRetry->SetActive(false);
    // Any status but Active blocks play, whatever the record allows. Pending is the one that also
    // explains the wait.
    if (data.status == proto::TournamentServerStatus::Pending) txtCalculating->SetActive(true);
  }
  // CountdownTick clears this flag at the end of the tournament. Without the check, a later redraw
  // could bring the buttons back.
  if (!isTimerRunning) {
    btnJoin->SetActive(false);
    btnRetry->SetActive(false);
  }
}

void TournamentScene::OpenFirstVisitPopups() {
  // Holds nothing but this, so the copy kept in the profile popup's onClose is still usable after
  // the method has returned. The key is stored before the popup opens, which means one attempt
  // only, even if the popup cannot be created.
  auto openInfo = [this] {
    if (eng::Prefs().HasKey(Define::IS_TOURNAMENT_INFO_SHOWN)) return;
    eng::Prefs().SetInt(Define::IS_TOURNAMENT_INFO_SHOWN, 1);
    OpenPopup(TemplatePool::POPUP_TOURNAMENT_INFO);
  };
  if (eng::Prefs().HasKey(Define::IS_PROFILE_POPUP_SHOWN)) {
    openInfo();
    return;
  }
  // On the first visit the profile popup comes first and the info popup follows when it closes. If
  // the profile popup cannot be created, the info popup opens directly.
  eng::Prefs().SetInt(Define::IS_PROFILE_POPUP_SHOWN, 1);
  LumPopup* profile = OpenPopup(TemplatePool::POPUP_USER_PROFILE);
  if (!profile) {
    openInfo();
    return;
  }
  profile->onClose = [this, openInfo] {
    // The name or avatar may have been changed in the popup, so the card is filled again.
    ShowProfile();
    openInfo();
  };
}

void TournamentScene::OpenPrizePopup() {
  GameData* data = GameData::Instance();
  // Taken before the prize popup opens, because collecting changes the coins and points in
  // GameData. The animation afterwards runs from these old values to the new ones.
  rememberedCoin_ = data->Coin();
  rememberedExp_ = data->Exp();
  rememberedLevel_ = proto::GetUserLevel(rememberedExp_);
  LumPopup* prize = OpenPopup(TemplatePool::POPUP_TOURNAMENT_PRIZE);
  if (!prize) return;
  prize->onClose = [this] {
    // If the points lifted the level, the level-up popup comes in between and the animation waits
    // until it closes. The return keeps the animation from running twice; if that popup cannot be
    // created, the animation starts at once.
    if (proto::GetUserLevel(GameData::Instance()->Exp()) > rememberedLevel_) {
      LumPopup* levelUp = OpenPopup(TemplatePool::POPUP_TOURNAMENT_LEVEL_UP);
      if (levelUp) {
        levelUp->onClose = [this] { RunRewardAnimation(); };
        return;
      }
    }
    RunRewardAnimation();
  };
}

void TournamentScene::RunRewardAnimation() {
  GameData* data = GameData::Instance();
  const int coin = data->Coin();
  if (coin > rememberedCoin_) {
    // Goes back to the old amount so that the count can be seen: with 500 before and 800 now, the
    // text returns to 500 and climbs to 800.
    txtCoin->SetText(std::to_string(rememberedCoin_));
    LumAnimation::Instance()->AnimateNumberUGUI(txtCoin, rememberedCoin_, coin, 0.2f, 1.25f, "N0");
    Invoke(0.5f, [this] {
      // Ten coins fly whatever the amount. They start at random points within 0.2 world units of
      // the centre on each axis and leave 0.1 seconds apart, the last after 0.9.
      for (int i = 0; i < 10; ++i) {
        const Vec2 from{eng::Rng().Range(-0.2f, 0.2f) * EffectManager::kWorldUnit,
                        eng::Rng().Range(-0.2f, 0.2f) * EffectManager::kWorldUnit};
        EffectManager::ShowCoinFly(uiPopup, iconCoin, from, 0.1f * i);
      }
      SFXManager::Instance()->PlayEffect("Many Coins", 1.0f);
    });
  }
  const int exp = data->Exp();
  const int level = proto::GetUserLevel(exp);
  StartTask(coLevelBar(level > rememberedLevel_, level, TournamentLobbyRules::LevelFraction(exp)));
  // One token per point gained, ten at most: 3 points send 3, 250 send 10, and an unchanged total
  // sends none.
  const int gained = std::clamp(exp - rememberedExp_, 0, 10);
  Invoke(0.5f, [this, gained] {
    FlyPoints(gained);
    SFXManager::Instance()->PlayEffect("Many Coins", 1.0f);
  });
}

eng::Task TournamentScene::coLevelBar(bool levelUp, int newLevel, float fraction) {
  eng::ui::Image* bar = imgExp;
  auto fill = [bar](float to, float seconds) {
    // Read when the step begins, so each fill goes on from where the bar stands, including the
    // zero set between two fills.
    const float from = bar->fillAmount;
    return eng::tween::Value(from, to, seconds, [bar](float v) { bar->fillAmount = v; }, bar);
  };
  if (!levelUp) {
    // The points start to fly after 0.5 seconds and take 1 second, so the bar begins to move at
    // 1.5, as the first one lands.
    co_await eng::Wait(1.5f);
    co_await fill(fraction, 0.2f);
    co_return;
  }
  co_await eng::Wait(1.0f);
  // A new level takes two fills: up to the end of the old level, then from zero to the fraction
  // reached in the new one. A single fill could run backwards, for example from 0.9 to 0.2.
  co_await fill(1.0f, 0.2f);
  co_await eng::Wait(0.1f);
  bar->fillAmount = 0;
  co_await eng::Wait(0.1f);
  co_await fill(fraction, 0.2f);
  // The level number and mark change last, once the bar has filled again.
  ShowLevel(newLevel, fraction);
}

void TournamentScene::FlyPoints(int count) {
  const Vec2 target = imgExp->WorldPosition();
  constexpr float unit = EffectManager::kWorldUnit;
  for (int i = 0; i < count; ++i) {
    Node* token = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_TP_FLY, uiPopup);
    // Without a token from the template the rest of the burst is given up too.
    if (!token) return;
    const Vec2 origin{eng::Rng().Range(-0.2f, 0.2f) * unit, eng::Rng().Range(-0.2f, 0.2f) * unit};
    token->SetWorldPosition(origin);
    // Starts invisible; the sequence below lets it grow once its delay is over.
    token->scale = {0, 0};
    // The curve is in world units, as the board's flights are.
    std::vector<Vec2> path = MathUtil::CurvedPath(origin * (1.0f / unit), target * (1.0f / unit), 1.0f);
    // Puts the starting point in front of the curve, so the token sets off exactly from where it
    // was placed.
    path.insert(path.begin(), origin * (1.0f / unit));
    // The callbacks below may run after the token is gone, so they go through a reference that
    // then gives null.
    eng::NodeRef<Node> ref(token);
    auto follow = [ref, path, unit](float t) {
      Node* node = ref.Get();
      if (!node) return;
      // Turns t into a place between two neighbouring points. With 5 points and t = 0.6, at is
      // 2.4, so k is 2 and f is 0.4: 40% of the way from point 2 to point 3. At t = 1, k is held
      // at 3 so that k + 1 stays inside the path, and f = 1 gives the last point.
      const float at = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(path.size() - 1);
      const size_t k = std::min(static_cast<size_t>(at), path.size() - 2);
      const float f = at - static_cast<float>(k);
      const Vec2 p = path[k] + (path[k + 1] - path[k]) * f;
      node->SetWorldPosition(p * unit);
    };
    const float delay = 0.05f * i;
    auto move = eng::tween::Value(0, 1, 1.0f, follow, token);
    move->SetEase(eng::Ease::OutCubic).SetDelay(delay);
    // Runs beside the move with the same delay. Its steps take 0.2 + 0.7 + 0.2 = 1.1 seconds
    // against 1.0 for the move, so the token is destroyed just after it arrives.
    auto sequence = eng::tween::MakeSequence(token);
    sequence->AppendInterval(delay);
    sequence->Append(eng::tween::Scale(token, {1, 1}, 0.2f));
    sequence->Append(eng::tween::Scale(token, {0.45f, 0.45f}, 0.7f));
    sequence->AppendInterval(0.2f);
    sequence->AppendCallback([ref] {
      if (Node* node = ref.Get()) node->Destroy();
    });
  }
}

void TournamentScene::StartCountdown() {
  // Set before the task starts, since its loop runs only while the flag is true.
  isTimerRunning = true;
  // Each reload comes through here; if the old loop were left running, two would tick side by
  // side.
  if (countdownTask_) StopTask(countdownTask_);
  countdownTask_ = StartTask(coCountdown());
}

eng::Task TournamentScene::coCountdown() {
  while (isTimerRunning) {
    // Ticks before waiting, so the time shows without a delay of one second. The second test ends
    // the task as soon as the tick has found the end.
    CountdownTick();
    if (!isTimerRunning) co_return;
    co_await eng::WaitRealtime(1.0f);
  }
}

void TournamentScene::CountdownTick() {
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // With no tournament the flag stays set, and the next tick looks again.
  if (!data) return;
  const std::chrono::microseconds now = Now();
  // Written before the end is tested, so the final time also reaches the label.
  txtTime->SetText(TournamentLobbyRules::TimeLeftText(data->endTime, now));
  if (!TournamentLobbyRules::Ended(data->endTime, now)) return;
  // Ends the loop in coCountdown and tells ShowRecord to keep the play buttons hidden.
  isTimerRunning = false;
  btnJoin->SetActive(false);
  btnRetry->SetActive(false);
}

LumPopup* TournamentScene::OpenPopup(const std::string& slot) {
  // A popup without a template is logged and gives null, so callers must test the result before
  // they set onClose.
  if (!TemplatePool::Instance()->Has(slot)) {
    eng::LogError("TournamentScene: " + slot + " is not available in this build");
    return nullptr;
  }
  return LumPopup::Create<LumPopup>(slot, uiPopup);
}

void TournamentScene::FadeTo(const char* scene) { Indicator::Instance()->FadeScene(scene); }

void TournamentScene::OnClickBack() { FadeTo(Define::SCENE_TITLE); }

void TournamentScene::OnClickProfile() {
  LumPopup* profile = OpenPopup(TemplatePool::POPUP_USER_PROFILE);
  if (profile) profile->onClose = [this] { ShowProfile(); };
}

void TournamentScene::OnClickTrophyInfo() { trophyInfo->SetActive(true); }

void TournamentScene::OnClickCloseTrophyInfo() { trophyInfo->SetActive(false); }

void TournamentScene::OnClickShop() {
  LumPopup* shop = OpenPopup(TemplatePool::POPUP_SHOP);
  // Coins may have changed in the shop, so the label is read again when it closes.
  if (shop) shop->onClose = [this] { txtCoin->SetText(std::to_string(GameData::Instance()->Coin())); };
}

void TournamentScene::OnClickJoin() {
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // The clock is checked again at the press, because the countdown looks only once a second.
  if (!data || TournamentLobbyRules::Ended(data->endTime, Now())) {
    // A lobby left open past the end reloads instead of starting a round.
    FadeTo(Define::SCENE_TOURNAMENT);
    return;
  }
  GameData::Instance()->gameMode = GameMode::Tournament;
  FadeTo(Define::SCENE_GAME);
}

void TournamentScene::OnClickRetry() { OpenPopup(TemplatePool::POPUP_TOURNAMENT_TICKET_SHOP); }

void TournamentScene::OnClickTournamentInfo() { OpenPopup(TemplatePool::POPUP_TOURNAMENT_INFO); }

void TournamentScene::OnClickBonusRound(int round) {
  // Rounds count from 1, and zero in tournamentBonusRound stands for no bonus round, so such a
  // value must not get through.
  if (round <= 0) return;
  Indicator* indicator = Indicator::Instance();
  indicator->Show(true);
  // Hidden after one second whether or not the video has begun. The call is scheduled on the
  // indicator and not on the scene, as the indicator is used across scenes.
  indicator->Invoke(1.0f, [] { Indicator::Instance()->Hide(); });
  // The lobby may be destroyed while the video plays, so the callback does not hold a plain
  // pointer to it.
  eng::NodeRef<TournamentScene> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self, round] {
        Analytics::LogEvent("Reward_Tournament_BonusRound");
        GameData* data = GameData::Instance();
        // Set in the reward callback and not at the press, so a video that earns no reward leaves
        // the mode and round untouched. TournamentResultPopup later reads this number to post the
        // game as a bonus round.
        data->tournamentBonusRound = round;
        data->gameMode = GameMode::Tournament;
        if (TournamentScene* s = self.Get()) s->FadeTo(Define::SCENE_GAME);
      },
      nullptr, "Tournament_BonusRound");
}
