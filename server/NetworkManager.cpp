#include "server/NetworkManager.h"

#include <cmath>

#include "platform/AuthSdk.h"
#include "player/Define.h"

eng::Event NetworkManager::OnRankChanged;
eng::Event NetworkManager::OnTournamentDataLoaded;
eng::Event NetworkManager::OnTournamentDataLoadFailed;

namespace {
std::unique_ptr<AuthSdk>& PendingAuth() {
  static std::unique_ptr<AuthSdk> sdk;
  return sdk;
}
}  // namespace

void NetworkManager::UseAuthSdk(std::unique_ptr<AuthSdk> sdk) { PendingAuth() = std::move(sdk); }

std::string NetworkManager::ServerUrl() {
  std::string url = Define::Settings().serverBaseUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string NetworkManager::LogServerUrl() {
  const std::string& log = Define::Settings().logServerUrl;
  return log.empty() ? ServerUrl() + "/Analytics/logPlay" : log;
}

void NetworkManager::OnServiceCreated() { auth_ = std::move(PendingAuth()); }
void NetworkManager::Start() {}
eng::Task NetworkManager::SignInAnonymously() { co_return; }
nlohmann::ordered_json NetworkManager::GetBaseFields() const { return nlohmann::ordered_json::object(); }
void NetworkManager::SignUp() {}
void NetworkManager::SetUserName(const std::string&, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::SetUserAvatar(int, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::PostBestScore(int) {}
void NetworkManager::GetUserRank() {}
void NetworkManager::GetLeaderboard(LeaderboardCallback) {}
void NetworkManager::GetTournamentData() { OnTournamentDataLoadFailed.Raise(); }
void NetworkManager::FinishTournament(const std::vector<int>&, int, int, int, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::FinishTournamentBonusRound(const std::vector<int>&, int, int, int, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::GetTournamentRank(int, TournamentRankCallback) {}
void NetworkManager::CollectTournamentPrize(int, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::TournamentPlayAgain(BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::IsAdmin(BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::SaveStage(int, const LevelModel&, BoolCallback callback) { if (callback) callback(false); }
void NetworkManager::LoadStage(int, LoadStageCallback) {}
void NetworkManager::FetchLocalLevels() {}
int NetworkManager::GetUserLevel(int exp) {
  const int q = exp / 50;
  return (static_cast<int>(std::sqrt(4.0 * q + 1.0)) + 1) / 2;
}
void NetworkManager::SendPlayLog(int, int, bool) {}
bool NetworkManager::IsBusy() const { return isInitializing || pending_ > 0; }
