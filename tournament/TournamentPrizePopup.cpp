/*
 * Shows the result of a finished tournament and collects its prize. OnCreated reads the result
 * from GameData, looks up the prize for the player's rank and keeps the amounts in `coin` and
 * `tp`. OnClickCollect sends the new point total to the server, and only a successful answer
 * changes the local coins and points and closes the popup. On failure nothing is credited and the
 * button works again.
 */
#include "tournament/TournamentPrizePopup.h"

#include <algorithm>
#include <cstdint>

#include "engine/localization.h"
#include "engine/log.h"
#include "engine/number_format.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "server/NetworkManager.h"
#include "shell/Indicator.h"
#include "shell/LumMisc.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

TournamentPrizePopup::TournamentPrizePopup() : LumPopup("TournamentPrizePopup") {
  using namespace PopupKit;
  eng::Localization& loc = eng::Loc();
  AddBackdrop(this, 200);
  eng::ui::Image* panel = AddPanel(this, {640, 940});
  AddTitle(panel, loc.Get("Tournament_ResultTitle"));
  AddLabel(panel, "txtDesc", loc.Get("Tournament_ResultDesc"), 28, {0, 370}, {560, 50}, kTextMuted);

  // The podium: first in the middle and higher, second left, third right.
  const eng::Vec2 spots[] = {{0, 190}, {-190, 150}, {190, 150}};
  const char* backs[] = {"Sprites/Ranking/ranker_0", "Sprites/Ranking/ranker_1", "Sprites/Ranking/ranker_2"};
  for (int i = 0; i < 3; ++i) {
    eng::ui::Image* spot = AddIcon(panel, "Ranker" + std::to_string(i + 1), backs[i], spots[i], {176, 200});
    spot->preserveAspect = false;
    AddLabel(spot, "txtPlace", LumMisc::ToOrdinal(i + 1), 28, {0, 80}, {150, 36}, kTextDark);
    rankerAvatars[i] = AddIcon(spot, "imgAvatar", "Sprites/Avatars/avatar_0", {0, 6}, {104, 104});
    // Hidden until OnCreated finds a ranker for this place; an unfilled place keeps its "-" and no
    // avatar.
    rankerAvatars[i]->SetActive(false);
    rankerNames[i] = AddLabel(spot, "txtName", "-", 26, {0, -76}, {156, 36}, kTextDark);
    rankerNames[i]->wrap = false;
  }
  AddIcon(panel, "imgCrown", "Sprites/Icons/crown", {0, 322}, {64, 64});

  AddLabel(panel, "lblMyRank", loc.Get("Tournament_YourRank"), 30, {0, 0}, {400, 40}, kTextMuted);
  txtRank = AddLabel(panel, "txtRank", "-", 76, {0, -66}, {400, 90}, kTextGold);
  txtRank->wrap = false;

  // The prize: coins when the place earns any, and the tournament points.
  eng::ui::Image* prize = AddIcon(panel, "Prize", "Sprites/UI/bar_bg", {0, -186}, {520, 100});
  prize->preserveAspect = false;
  prize->color = eng::Color(43, 51, 96, 40);
  prizeCoin = prize->Add<eng::Node>("prizeCoin");
  prizeCoin->size = {220, 80};
  prizeCoin->position = {-110, 0};
  AddIcon(prizeCoin, "imgCoin", "Sprites/Icons/coin", {-70, 0}, {60, 60});
  txtPrizeCoin = AddLabel(prizeCoin, "txtPrizeCoin", "0", 44, {30, 0}, {140, 60}, kTextDark);
  txtPrizeCoin->alignment = eng::ui::HAlign::Left;
  txtPrizeCoin->wrap = false;
  // Stays hidden unless the prize row has coins, so a place that earns only points shows no "0".
  prizeCoin->SetActive(false);
  AddLabel(prize, "lblTP", "TP", 32, {60, 0}, {60, 50}, eng::Color::Hex(0x6b4fd8))->wrap = false;
  txtPrizeTP = AddLabel(prize, "txtPrizeTP", "1", 44, {160, 0}, {140, 60}, kTextDark);
  txtPrizeTP->alignment = eng::ui::HAlign::Left;
  txtPrizeTP->wrap = false;

  btnCollect = AddButton(panel, "btnCollect", loc.Get("Tournament_Collect"), ButtonStyle::Secondary, {0, -350},
                         {340, 110}, ButtonExtras{"Sprites/Icons/gift", "", kButtonFontSize});
  btnCollect->AddListener([this] { OnClickCollect(); });
  SetupAnimations(this, kCloseState);
  anim = GetAnimator();
}

void TournamentPrizePopup::OnCreated() {
  LumPopup::OnCreated();
  const std::shared_ptr<proto::TournamentModel>& data = GameData::Instance()->tournamentData;
  // Without a result the placeholders from the constructor stay on screen.
  if (!data || !data->tournamentResult) return;
  const proto::TournamentResultModel& result = *data->tournamentResult;
  txtRank->SetText(LumMisc::ToOrdinal(result.rank));
  // A rank that the prize table does not cover gives null; the amounts and their texts then keep
  // their initial values.
  if (const proto::TournamentPrizeModel* row = proto::FindPrize(data->prizeTable, result.rank)) {
    coin = row->coin;
    tp = row->tp;
    if (coin > 0) {
      prizeCoin->SetActive(true);
      txtPrizeCoin->SetText(eng::FormatN0(coin, true));
    }
    txtPrizeTP->SetText(eng::FormatN0(tp, true));
  }
  SpritePool* pool = SpritePool::Instance();
  // There are three places on the podium, but the list may be shorter: with two rankers the loop
  // fills first and second only.
  const size_t shown = std::min<size_t>(3, result.topRankers.size());
  for (size_t i = 0; i < shown; ++i) {
    rankerNames[i]->SetText(result.topRankers[i].name);
    rankerAvatars[i]->SetActive(true);
    // When no sprite is found for the avatar, the default one from the constructor stays.
    if (auto avatar = pool->AvatarSprite(result.topRankers[i].avatar)) rankerAvatars[i]->sprite = avatar;
  }
}

void TournamentPrizePopup::OnClickCollect() {
  // The button is off from the first press until a failed answer turns it on again. After a
  // success it stays off, so the prize cannot be collected twice while the closing animation
  // plays.
  if (!btnCollect->interactable) return;  // a collection is on its way
  btnCollect->interactable = false;
  Indicator::Instance()->Show(true);
  GameData* data = GameData::Instance();
  // The popup may be destroyed before the answer arrives, so the callback holds a reference it can
  // test instead of a bare `this`.
  eng::NodeRef<TournamentPrizePopup> self(this);
  // Copied so that the callback can credit the prize without reading the popup's members.
  const int prizeCoinAmount = coin;
  const int prizeTp = tp;
  // The server keeps the player's point total: it is sent as it will be after this prize.
  const long long total = static_cast<long long>(data->Exp()) + prizeTp;
  // The sum is made in 64 bits and then limited to the int range: 2147483000 points plus 1000 is
  // sent as 2147483647, not as a wrapped negative number.
  const int sent = static_cast<int>(std::clamp<long long>(total, 0, INT32_MAX));
  NetworkManager::Instance()->CollectTournamentPrize(sent, [self, prizeCoinAmount, prizeTp](bool ok) {
    // Hidden first, before the outcome is looked at, so the indicator goes away on success, on
    // failure and when the popup is gone.
    Indicator::Instance()->Hide();
    TournamentPrizePopup* popup = self.Get();
    if (!ok) {
      eng::LogError("TournamentPrizePopup: the prize could not be collected; the popup stays");
      if (popup) popup->btnCollect->interactable = true;
      return;
    }
    // Read again when the answer arrives, so coins and points that changed during the request are
    // kept and the prize is added on top.
    GameData* data = GameData::Instance();
    if (prizeCoinAmount > 0) data->AddCoin(prizeCoinAmount);
    const long long exp = static_cast<long long>(data->Exp()) + std::max(1, prizeTp);
    data->SetExp(static_cast<int>(std::min<long long>(exp, INT32_MAX)));
    // This check must stay below the crediting: the server has accepted the collection, so the
    // player gets the prize even if the popup no longer exists. Only the closing needs the popup.
    if (!popup) return;
    if (popup->anim) {
      popup->anim->Play(kCloseState);
    } else {
      popup->Close();
    }
  });
}
