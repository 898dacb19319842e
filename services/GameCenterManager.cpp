/*
 * Connects the games service to the stored sign-in flag, the default nickname and the game
 * server's player name. Creation activates the service and, unless the flag blocks it, starts a
 * sign-in whose answer arrives in a callback. Sign-ins asked for later go through SignIn or
 * OpenSignedIn, and each success resets the flag.
 */
#include "services/GameCenterManager.h"

#include "engine/kv_store.h"
#include "engine/log.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"

namespace {
constexpr const char* kDefaultName = "GUEST";

std::unique_ptr<PlayGamesSdk> MakeStandIn() {
  const DeploymentSettings& settings = Define::Settings();
  auto outcome = StandInPlayGamesSdk::ParseOutcome(settings.playGamesSignIn);
  if (!outcome) {
    eng::LogError("GameCenterManager: playGamesSignIn \"" + settings.playGamesSignIn +
                  "\" is not success, cancel or fail; signing in succeeds");
    // An unknown setting is logged and treated as success, so a service is built either way.
    outcome = StandInPlayGamesSdk::Outcome::Success;
  }
  return std::make_unique<StandInPlayGamesSdk>(settings.playGamesAccount, *outcome);
}
}  // namespace

GameCenterManager::~GameCenterManager() {
  // The default nickname no longer asks a service that is gone.
  GameData::GamesServiceUserName() = nullptr;
}

void GameCenterManager::OnServiceCreated() {
  sdk_ = MakeStandIn();
  sdk_->Activate();
  // The games-service user that the default nickname comes from is this account.
  GameData::GamesServiceUserName() = [] {
    // Looks the instance up on each call and captures nothing, so it yields an empty name when
    // there is no service.
    return GameCenterManager::HasInstance() ? GameCenterManager::Instance()->UserName() : std::string();
  };
  // A missing key reads as 0, so a first run does try. After a failure, start-up stays quiet until
  // a sign-in the player asks for stores 0 again.
  if (eng::Prefs().GetInt(Define::GAME_CENTER_FAIL, 0) != 0) return;  // the last attempt failed
  eng::NodeRef<GameCenterManager> self(this);
  sdk_->Authenticate([self](bool success) {
    GameCenterManager* s = self.Get();
    if (!s) return;
    if (!success) {
      // Only this start-up attempt stores 1; failures in SignIn and OpenSignedIn leave the flag as
      // it was.
      eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, 1);
      return;
    }
    s->OnSignInSucceeded();
  });
}

bool GameCenterManager::IsSignedIn() const { return sdk_ && sdk_->IsAuthenticated(); }

std::string GameCenterManager::UserName() const { return sdk_ ? sdk_->UserName() : std::string(); }

void GameCenterManager::OnSignInSucceeded() {
  eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, 0);
  const std::string name = UserName();
  // Only a client that registered the player can rename it (no client yet: nobody registered).
  if (name.empty() || !NetworkManager::HasInstance() || !NetworkManager::Instance()->isLoggedIn) return;
  // A nickname other than the default is kept, so signing in does not overwrite it.
  if (GameData::Instance()->NickName() != kDefaultName) return;
  NetworkManager::Instance()->SetUserName(name, nullptr);
}

void GameCenterManager::SignIn(std::function<void(bool)> done) {
  eng::NodeRef<GameCenterManager> self(this);
  sdk_->Authenticate([self, done = std::move(done)](bool success) {
    GameCenterManager* s = self.Get();
    if (s && success) s->OnSignInSucceeded();
    // Runs even when this service is already gone, so the callback must not count on the instance.
    if (done) done(success);
  });
}

void GameCenterManager::OpenSignedIn(void (PlayGamesSdk::*open)(), const char* signedInLog) {
  if (IsSignedIn()) {
    (sdk_.get()->*open)();
    return;
  }
  eng::NodeRef<GameCenterManager> self(this);
  sdk_->Authenticate([self, open, signedInLog](bool success) {
    GameCenterManager* s = self.Get();
    if (!s) return;
    if (!success) {
      eng::LogError("Failed to authenticate");
      return;
    }
    // Clears the flag without going through OnSignInSucceeded, so opening a screen does not rename
    // the player.
    eng::Prefs().SetInt(Define::GAME_CENTER_FAIL, 0);
    if (signedInLog) eng::LogError(signedInLog);
    (s->sdk_.get()->*open)();
  });
}

void GameCenterManager::ShowLeaderBoard() {
  // Only a log line: OpenSignedIn still tries to sign in and then opens the screen.
  if (!IsSignedIn()) eng::LogError("Social not authenticated");
  OpenSignedIn(&PlayGamesSdk::ShowLeaderboardUI, "Authenticated, checking achievements");
}

void GameCenterManager::ShowAchievement() { OpenSignedIn(&PlayGamesSdk::ShowAchievementsUI, nullptr); }

void GameCenterManager::ReportLeaderboardScore(int64_t score) {
  if (!IsSignedIn()) return;
  sdk_->ReportScore(score, Define::Settings().leaderboardId, nullptr);
}
