/*
 * Shows the player's own line above a world and a tournament ranking, which share one area and are
 * switched by two tabs. The constructor builds both pages up front. Registration then fills the
 * player's line, starts a one-second wait and requests the world list, while the tournament list
 * is not requested until its tab is first opened. Answers from the server arrive later, so the
 * handlers given to NetworkManager hold a NodeRef and do nothing once the popup is gone.
 */
#include "server/RankPopup.h"

#include <algorithm>
#include <string>

#include "engine/localization.h"
#include "engine/number_format.h"
#include "engine/tween.h"
#include "player/GameData.h"
#include "protocol/LeaderboardModel.h"
#include "server/NetworkManager.h"
#include "server/RankElement.h"
#include "server/ScrollListAdapter.h"
#include "services/GameCenterManager.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"

namespace {
constexpr float kListTop = 240;  // the lists fill the panel from here down
constexpr eng::Vec2 kListSize{620, 760};
// The centre that puts the top edge at 240: 240 - 760 / 2 = -140. The list then ends at -520,
// above the panel's bottom edge at -570.
constexpr eng::Vec2 kListPosition{0, kListTop - kListSize.y * 0.5f};
constexpr float kIndicatorSeconds = 1.0f;

void StyleTab(eng::ui::Button* tab, bool selected) {
  if (!tab) return;
  tab->SetSprite(PopupKit::ButtonSprite(selected ? PopupKit::ButtonStyle::Primary : PopupKit::ButtonStyle::Gray));
}
}  // namespace

RankPopup::RankPopup() : LumPopup("RankPopup") {
  using namespace PopupKit;
  AddBackdrop(this, 190);
  eng::ui::Image* panel = AddPanel(this, {680, 1140}, {0, 0}, true);
  AddTitle(panel, eng::Loc().Get("Rank_Title"));
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  btnTabWorld = AddButton(panel, "btnTabWorld", eng::Loc().Get("Rank_TabWorld"), ButtonStyle::Primary, {-152, 452},
                          {296, 84}, ButtonExtras{"Sprites/Icons/trophy", "", 34});
  btnTabWorld->AddListener([this] { ShowPage(Page::World); });
  btnTabTournament = AddButton(panel, "btnTabTournament", eng::Loc().Get("Rank_TabTournament"), ButtonStyle::Gray,
                               {152, 452}, {296, 84}, ButtonExtras{"Sprites/Icons/crown", "", 34});
  btnTabTournament->AddListener([this] { ShowPage(Page::Tournament); });

  // The player's own line.
  auto* mine = AddIcon(panel, "MyLine", "Sprites/UI/panel", {0, 328}, {620, 136});
  // Lets the sprite stretch to the full 620 x 136 instead of keeping its own proportions.
  mine->preserveAspect = false;
  mine->color = eng::Color(255, 255, 255, 40);
  imgMyAvatar = AddIcon(mine, "imgMyAvatar", "Sprites/Avatars/avatar_0", {-240, 0}, {104, 104});
  txtMyName = AddLabel(mine, "txtMyName", "", 36, {-30, 28}, {300, 52}, kTextLight);
  txtMyName->alignment = eng::ui::HAlign::Left;
  txtMyName->wrap = false;
  AddIcon(mine, "imgMyRank", "Sprites/Icons/crown", {-162, -28}, {40, 40});
  txtMyRank = AddLabel(mine, "txtMyRank", "-", 32, {-88, -28}, {100, 46}, kTextLight);
  txtMyRank->alignment = eng::ui::HAlign::Left;
  txtMyRank->wrap = false;
  AddIcon(mine, "imgMyScore", "Sprites/Icons/trophy", {-10, -28}, {40, 40});
  txtMyScore = AddLabel(mine, "txtMyScore", "0", 32, {80, -28}, {150, 46}, eng::Color::Hex(0xffd54a));
  txtMyScore->alignment = eng::ui::HAlign::Left;
  txtMyScore->wrap = false;
  auto* profile = AddButton(mine, "btnProfile", eng::Loc().Get("Rank_Edit"), ButtonStyle::Blue, {236, 0}, {120, 76},
                            ButtonExtras{"", "", 30});
  profile->AddListener([this] { OnClickProfile(); });

  // World page: the rows stack in a scrolling list.
  rankScroll = panel->Add<eng::ui::ScrollView>("rankScroll");
  rankScroll->size = kListSize;
  rankScroll->position = kListPosition;
  rankList = rankScroll->content;
  rankList->SetName("rankList");
  txtEmpty = AddLabel(panel, "txtEmpty", eng::Loc().Get("Rank_Empty"), 34, kListPosition, {560, 120}, kTextLight);
  txtEmpty->SetActive(false);

  // Tournament page.
  tournamentList = panel->Add<ScrollListAdapter>();
  tournamentList->size = kListSize;
  tournamentList->position = kListPosition;
  // Together with the tab styles above, this is the look ShowPage gives the World page; neither
  // the constructor nor OnRegister calls it.
  tournamentList->SetActive(false);
  txtTournamentEmpty =
      AddLabel(panel, "txtTournamentEmpty", eng::Loc().Get("Rank_TournamentEmpty"), 34, kListPosition, {560, 120},
               kTextLight);
  txtTournamentEmpty->SetActive(false);
  // The flag passed in is ignored, because UpdateEmptyTexts reads the list's own loading state and
  // items.
  tournamentList->onPageLoaded = [this](bool) { UpdateEmptyTexts(); };

  SetupAnimations(this, kCloseState);
  animator = GetAnimator();
}

void RankPopup::OnDestroyed() {
  // The event is static and outlives the popup, so the subscription must end here. An id of 0
  // means none was made, for instance because the Tournament tab was never opened.
  if (tournamentListener_) NetworkManager::OnTournamentDataLoaded.Unsubscribe(tournamentListener_);
  tournamentListener_ = 0;
  LumPopup::OnDestroyed();
}

void RankPopup::OnRegister() {
  LumPopup::OnRegister();
  ShowMyLine();

  // The spinner shows for a moment whatever the server does (it may never answer).
  Indicator* indicator = Indicator::Instance();
  indicator->Show(true);
  eng::tween::DelayedCall(kIndicatorSeconds, [] { Indicator::Instance()->Hide(); }, indicator, true);
  // By then a ranking that has not come is shown as none.
  Invoke(kIndicatorSeconds, [this] {
    waited_ = true;
    UpdateEmptyTexts();
  }, true);

  eng::NodeRef<RankPopup> self(this);
  // The answer may be empty or never come, as when no user id is known. Both leave the rows alone,
  // and the timer above then brings up the empty text.
  NetworkManager::Instance()->GetLeaderboard([self](std::optional<std::vector<proto::LeaderboardModel>> list) {
    RankPopup* s = self.Get();
    if (!s || !list) return;
    s->ShowWorld(*list);
  });

  GameCenterManager* games = GameCenterManager::Instance();
  if (!games->IsSignedIn()) games->SignIn(nullptr);
}

void RankPopup::ShowMyLine() {
  GameData* data = GameData::Instance();
  // A rank of 0 or less counts as unknown and leaves the label as it is, at first "-".
  if (data->Rank() > 0) txtMyRank->SetText(std::to_string(data->Rank()));
  txtMyName->SetText(data->NickName());
  txtMyScore->SetText(eng::FormatN0(data->TopScore(), true));
  if (auto avatar = SpritePool::Instance()->AvatarSprite(data->Avatar())) imgMyAvatar->sprite = avatar;
}

// Replaces all rows, so a second call does not stack a new list on the old one.
void RankPopup::ShowWorld(const std::vector<proto::LeaderboardModel>& list) {
  for (RankElement* row : rows_) row->Destroy();
  rows_.clear();
  float y = 0;
  for (const proto::LeaderboardModel& entry : list) {
    eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::RANK_ELEMENT, rankList);
    auto* row = made ? made->FindComponent<RankElement>() : nullptr;
    if (!row) {
      // An instance without a RankElement would stay behind in the list as a stray child. Skipping
      // it before y advances also leaves no gap.
      if (made) made->Destroy();
      continue;
    }
    row->SetData(entry.rank, entry.score, entry.name);
    row->SetAnchors({0.5f, 1}, {0.5f, 1});
    // Rows hang down from the list's top edge by their centres: the first at -42, the second at
    // -126.
    row->position = {0, -y - RankElement::kHeight * 0.5f};
    y += RankElement::kHeight;
    rows_.push_back(row);
  }
  // The content must be as tall as its rows to scroll: ten rows make 840, more than the 760 in
  // view.
  rankList->size.y = y;
  rankScroll->ScrollTo(0);
  worldLoaded_ = true;
  UpdateEmptyTexts();
}

void RankPopup::ShowPage(Page page) {
  page_ = page;
  const bool world = page == Page::World;
  rankScroll->SetActive(world);
  tournamentList->SetActive(!world);
  StyleTab(btnTabWorld, world);
  StyleTab(btnTabTournament, !world);
  // The first page of the tournament ranking is asked for once; the list pages on by itself.
  if (!world && !tournamentAsked_) {
    // Set before any answer, so reopening the tab does not ask again from here, even after a
    // failure.
    tournamentAsked_ = true;
    tournamentList->RequestNextPage();
    // The rows show the prizes of the running tournament, once its record is here.
    if (!GameData::Instance()->tournamentData) {
      eng::NodeRef<RankPopup> self(this);
      // Subscribed before the request goes out, so its answer cannot be missed. Refresh then
      // redraws rows that were loaded before the record.
      tournamentListener_ = NetworkManager::OnTournamentDataLoaded.Subscribe([self] {
        if (RankPopup* s = self.Get()) s->tournamentList->Refresh();
      });
      NetworkManager::Instance()->GetTournamentData();
    }
  }
  UpdateEmptyTexts();
}

void RankPopup::UpdateEmptyTexts() {
  const bool world = page_ == Page::World;
  // The world text waits for an answer or for the timer, so it does not flash up at opening. If a
  // list with rows arrives after three seconds, the text shown since the first second disappears
  // again.
  txtEmpty->SetActive(world && (worldLoaded_ || waited_) && rows_.empty());
  txtTournamentEmpty->SetActive(!world && !tournamentList->isLoading && tournamentList->Items().empty());
}

void RankPopup::OnClickProfile() {
  LumPopup* profile = LumPopup::Create<LumPopup>(TemplatePool::POPUP_USER_PROFILE, Parent());
  if (!profile) return;
  eng::NodeRef<RankPopup> self(this);
  // Reads the player's line again from GameData, so a name or avatar changed meanwhile appears.
  // This popup may be gone by then, hence the NodeRef.
  profile->onClose = [self] {
    if (RankPopup* s = self.Get()) s->ShowMyLine();
  };
}

void RankPopup::OnClickClose() {
  if (isClosed) return;
  // Without an animator there is no closing animation to play, so the popup closes at once.
  if (!animator) {
    Close();
    return;
  }
  animator->Play(kCloseState);
}
