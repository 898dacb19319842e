#pragma once
// The games service (Play Games on the phone; a stand-in on the desktop, platform/PlayGamesSdk.h):
// at start it makes the service the app's games platform and signs the player in, unless the
// last sign-in at start failed ("GameCenterFail" = 1). A successful sign-in stores 0 and gives a
// player still called "GUEST" the account's name on the game server. It also offers the
// service's own leaderboard and achievements screens and score reports.
//
// The stand-in's account and sign-in outcome come from the deployment settings
// (playGamesAccount, playGamesSignIn) when the service is created.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/PlayGamesSdk.h"
#include "shell/LumSingleton.h"

class GameCenterManager : public LumSingleton<GameCenterManager> {
 public:
  ~GameCenterManager() override;

  // The service's leaderboard / achievements screen, signing in first when needed.
  void ShowLeaderBoard();
  void ShowAchievement();
  // Reports `score` to the game's leaderboard when signed in; the result is ignored.
  void ReportLeaderboardScore(int64_t score);

  bool IsSignedIn() const;
  std::string UserName() const;
  // A sign-in asked for by a screen (the rank popup): on success "GameCenterFail" becomes 0 and
  // the account's name is adopted as at start. `done` (may be empty) gets the outcome.
  void SignIn(std::function<void(bool)> done);

  PlayGamesSdk& Sdk() { return *sdk_; }
  // The desktop stand-in (tests and the console); null when another service is in use.
  StandInPlayGamesSdk* StandIn() { return dynamic_cast<StandInPlayGamesSdk*>(sdk_.get()); }

 protected:
  void OnServiceCreated() override;

 private:
  void OnSignInSucceeded();
  // Signs in first when needed, then opens a screen of the games service (`open`). A sign-in that
  // fails opens nothing; one that succeeds clears the failure count and logs `signedInLog`, if any.
  void OpenSignedIn(void (PlayGamesSdk::*open)(), const char* signedInLog);

  std::unique_ptr<PlayGamesSdk> sdk_;
};
