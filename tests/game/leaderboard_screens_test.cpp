// The ranking and profile popups against the real game server with a few players: the world list,
// the paged tournament ranking, and name and avatar changes that the server keeps.
#include "network_fixture.h"
#include "engine/number_format.h"
#include "engine/ui/image.h"
#include "protocol/CheckValue.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/TournamentRankModel.h"
#include "server/RankElement.h"
#include "server/RankPopup.h"
#include "server/ScrollListAdapter.h"
#include "server/ServerTemplates.h"
#include "server/UserProfilePopup.h"
#include "shell/Indicator.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/ShellTemplates.h"
#include "shell/SpritePool.h"
#include "tests/gameserver/ServerClient.h"
#include "tests/support/ServerProcess.h"
#include "tournament/TournamentRanker.h"

namespace network_test {
namespace {

// Registers a player straight on the server: a best score and, when `round` is given, one
// tournament round. Returns the player's id (empty on failure).
std::string SeedPlayer(ServerClient& client, const std::string& name, int avatar, long long best,
                       const std::vector<int>& round = {}, std::string id = {}) {
  if (id.empty()) {
    ServerReply in = client.Post("/Auth/signIn", {{"deviceId", "seed-" + name}});
    if (in.status() != 0) return {};
    id = in.body.value("userId", "");
    if (client.Post("/User/signUp", {{"userId", id}, {"name", name}, {"avatar", avatar}}).status() != 0) return {};
  }
  if (best > 0 && client.Post("/Leaderboard/postScore", {{"userId", id}, {"score", best}}).status() != 0) return {};
  if (!round.empty()) {
    ServerReply data = client.Post("/Tournament/getTournamentData", {{"userId", id}});
    if (data.status() != 0) return {};
    const int tournamentId = data.body["tournament"].value("id", 0);
    const std::string score = proto::Json(round).dump();
    proto::Json post = {{"userId", id},  {"tournamentId", tournamentId}, {"score", score},
                        {"c", proto::CheckValue(score)}, {"round", 1}, {"playtime", 60}, {"hammer", 0}};
    if (client.Post("/Tournament/finishRound", post).status() != 0) return {};
  }
  return id;
}

class LeaderboardScreensTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    RegisterShellCoreTemplates();
    RegisterShellTemplates();
    RegisterServerTemplates();
    eng::Device().uniqueId = "5c0ffee05c0ffee05c0ffee05c0ffee0";
  }
  // The local player, signed in and registered on `server`.
  void StartLocal(const ServerProcess& server) {
    StartApp(server.url());
    ASSERT_TRUE(PumpUntil([this] { return net->isLoggedIn; }));
    ASSERT_TRUE(PumpIdle());
  }
  template <class T>
  T* Open(const char* slot) {
    T* popup = LumPopup::Create<T>(slot, eng::Engine::Get().SceneRoot());
    eng::Engine::Get().Frame(kFrame);  // registers at its first frame
    return popup;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
};

TEST_F(LeaderboardScreensTest, TheWorldListShowsThePlayersInRankOrder) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  const char* names[] = {"Ada", "Bo", "Cy", "Di"};
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(SeedPlayer(client, names[i], i, 9000 - 2000 * i).empty());
  eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, 1);  // the sign-in at start failed last time
  StartLocal(server);

  auto* popup = Open<RankPopup>(TemplatePool::POPUP_RANK);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(Indicator::Instance()->IsBusy());
  ASSERT_TRUE(PumpUntil([popup] { return popup->WorldLoaded(); }));
  ASSERT_EQ(popup->Rows().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    RankElement* row = popup->Rows()[static_cast<size_t>(i)];
    EXPECT_EQ(row->txtRank->GetText(), std::to_string(i + 1));
    EXPECT_EQ(row->txtName->GetText(), names[i]);
    EXPECT_EQ(row->txtScore->GetText(), eng::FormatN0(9000 - 2000 * i, true));
    // Ranks 2 and 4 get the dark background.
    EXPECT_EQ(row->imgBackground->color, (i + 1) % 2 == 0 ? RankElement::kEvenColor : RankElement::kOddColor);
  }
  const int rank = GameData::Instance()->Rank();
  EXPECT_EQ(popup->txtMyRank->GetText(), rank > 0 ? std::to_string(rank) : "-");
  EXPECT_EQ(popup->txtMyName->GetText(), GameData::Instance()->NickName());
  EXPECT_FALSE(popup->txtEmpty->ActiveSelf());

  Frames(70);  // the indicator goes after a second, whatever the server did
  EXPECT_FALSE(Indicator::Instance()->IsBusy());
  EXPECT_EQ(eng::Prefs().GetInt(Define::GAME_CENTER_FAIL, -1), 0) << "the popup's sign-in cleared the failure";

  eng::NodeRef<RankPopup> ref(popup);
  popup->OnBackButtonPressed();
  Frames(30);
  EXPECT_EQ(ref.Get(), nullptr) << "closed and gone";
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
}

TEST_F(LeaderboardScreensTest, TheTournamentRankingPagesToItsEndAndThenStops) {
  ServerProcess server(R"({"tournament":{"pageSize":3}})");
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  constexpr int kPlayers = 7;
  for (int i = 0; i < kPlayers; ++i) {
    ASSERT_FALSE(SeedPlayer(client, "P" + std::to_string(i + 1), i, 0, {2 << (kPlayers - i)}).empty());
  }
  StartLocal(server);

  auto* popup = Open<RankPopup>(TemplatePool::POPUP_RANK);
  ASSERT_NE(popup, nullptr);
  ScrollListAdapter* list = popup->tournamentList;
  popup->ShowPage(RankPopup::Page::Tournament);
  ASSERT_TRUE(PumpUntil([list] { return list->Items().size() == 3 && !list->isLoading; }));
  EXPECT_EQ(net->tournamentRankMax, kPlayers);

  // Each scroll to the end brings the next page, until all rows are held.
  for (size_t expected : {6u, 7u}) {
    list->ScrollTo(list->MaxOffset().y);
    ASSERT_TRUE(PumpUntil([&] { return list->Items().size() == expected && !list->isLoading; })) << expected;
  }
  list->ScrollTo(0);
  list->ScrollTo(list->MaxOffset().y);
  Frames(3);
  EXPECT_FALSE(list->isLoading);
  EXPECT_EQ(eng::Http().Pending(), 0u) << "a complete ranking asks for nothing";
  EXPECT_EQ(list->Items().size(), static_cast<size_t>(kPlayers));
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_EQ(list->Items()[static_cast<size_t>(i)].rank, i + 1);
    EXPECT_EQ(list->Items()[static_cast<size_t>(i)].name, "P" + std::to_string(i + 1));
  }

  // The rows on screen are bound to the items: the last one shows the seventh player.
  Frames(2);
  eng::Node* last = list->VisibleItem(kPlayers - 1);
  ASSERT_NE(last, nullptr);
  auto* ranker = last->FindComponent<TournamentRanker>();
  EXPECT_EQ(ranker->txtRank->GetText(), "7th");
  EXPECT_EQ(ranker->txtName->GetText(), "P7");
  EXPECT_EQ(ranker->imgBack->sprite, SpritePool::Instance()->rankerRow[3]);
  EXPECT_EQ(ranker->imgAvatar->sprite, SpritePool::Instance()->avatars[6]);
}

TEST_F(LeaderboardScreensTest, NameAndAvatarChangesReachTheServerAndComeBack) {
  ServerProcess server;
  ASSERT_TRUE(server.ok()) << server.error();
  ServerClient client(server.host(), server.port());
  StartLocal(server);
  GameData* data = GameData::Instance();
  const int before = data->Avatar();
  const int chosen = (before + 7) % 30;

  auto* popup = Open<UserProfilePopup>(TemplatePool::POPUP_USER_PROFILE);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->inputName->GetText(), data->NickName());
  EXPECT_EQ(popup->SelectedAvatar(), before);

  // A blank name is put back and nothing is sent.
  popup->inputName->SetText("   ");
  popup->OnClickApplyName();
  EXPECT_EQ(popup->inputName->GetText(), data->NickName());
  EXPECT_EQ(eng::Http().Pending(), 0u);
  EXPECT_FALSE(popup->IsClosed());

  // The current avatar only flashes the indicator.
  popup->OnClickApplyAvatar();
  EXPECT_EQ(eng::Http().Pending(), 0u);
  EXPECT_FALSE(Indicator::Instance()->IsBusy());

  // Another avatar: one toggle on, sent, stored once the server agreed; the popup stays.
  popup->toggleAvatars[static_cast<size_t>(chosen)]->Click();
  EXPECT_EQ(popup->SelectedAvatar(), chosen);
  popup->OnClickApplyAvatar();
  EXPECT_TRUE(Indicator::Instance()->IsBusy());
  ASSERT_TRUE(PumpIdle());
  EXPECT_FALSE(Indicator::Instance()->IsBusy());
  EXPECT_EQ(data->Avatar(), chosen);
  EXPECT_FALSE(popup->IsClosed());

  // A new name closes the popup once the server answered.
  popup->inputName->SetTextAndEndEdit("Comet");
  popup->OnClickApplyName();
  eng::NodeRef<UserProfilePopup> first(popup);
  ASSERT_TRUE(PumpUntil([&first] { return !first.Get() || first->IsClosed(); }));
  EXPECT_EQ(data->NickName(), "Comet");

  // What the server now says about this player.
  ASSERT_FALSE(SeedPlayer(client, "", 0, 3000, {64, 32}, net->userId).empty());
  bool answered = false;
  std::optional<std::vector<proto::TournamentRankModel>> rows;
  net->GetTournamentRank(0, [&](std::optional<std::vector<proto::TournamentRankModel>> r) {
    answered = true;
    rows = std::move(r);
  });
  ASSERT_TRUE(PumpUntil([&answered] { return answered; }));
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0].name, "Comet");
  EXPECT_EQ((*rows)[0].avatar, chosen);

  // Offline, a new name cannot be sent: the popup closes anyway and the name stays.
  auto* again = Open<UserProfilePopup>(TemplatePool::POPUP_USER_PROFILE);
  eng::Http().SetReachable(false);
  again->inputName->SetTextAndEndEdit("Nova");
  again->OnClickApplyName();
  eng::NodeRef<UserProfilePopup> second(again);
  ASSERT_TRUE(PumpUntil([&second] { return !second.Get() || second->IsClosed(); }));
  EXPECT_EQ(data->NickName(), "Comet");
  EXPECT_FALSE(Indicator::Instance()->IsBusy());
}

}  // namespace
}  // namespace network_test
