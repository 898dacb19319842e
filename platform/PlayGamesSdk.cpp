/*
 * Plays the games service in memory: sign-in ends as the settable outcome says, score reports
 * collect in a list, and a screen is an overlay built from that list. Answers pass through Later,
 * so they arrive on a later frame and are dropped once this object is gone. A screen opens, and a
 * score is kept, only while signed in.
 */
#include "platform/PlayGamesSdk.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/OwnedLater.h"
#include "platform/PlayGamesOverlay.h"

std::optional<StandInPlayGamesSdk::Outcome> StandInPlayGamesSdk::ParseOutcome(const std::string& text) {
  if (text == "success") return Outcome::Success;
  if (text == "cancel") return Outcome::Canceled;
  if (text == "fail") return Outcome::Failed;
  return std::nullopt;
}

StandInPlayGamesSdk::StandInPlayGamesSdk(std::string account, Outcome outcome)
    : account_(std::move(account)), outcome_(outcome) {}

StandInPlayGamesSdk::~StandInPlayGamesSdk() {
  *alive_ = false;
  // The overlay hangs under the engine's root, not under this object, so it is removed here.
  // Destroy is used directly, so onClosed does not run.
  if (eng::Node* overlay = overlay_.Get()) overlay->Destroy();
}

void StandInPlayGamesSdk::Later(std::function<void()> fn) {
  OwnedLater::Run(alive_, 0.0f, std::move(fn));
}

void StandInPlayGamesSdk::Authenticate(SignedIn done) {
  ++attempts_;
  Later([this, done = std::move(done)] {
    // A cancelled dialog and a failing service both leave the player signed out.
    authenticated_ = outcome_ == Outcome::Success;
    // The state is updated before the answer, so the callback can open a screen straight away.
    if (done) done(authenticated_);
  });
}

std::string StandInPlayGamesSdk::ShownScreen() const {
  auto* overlay = dynamic_cast<PlayGamesOverlay*>(overlay_.Get());
  if (!overlay || overlay->IsDestroyed()) return {};
  return overlay->GetScreen() == PlayGamesOverlay::Screen::Leaderboard ? "leaderboard" : "achievements";
}

void StandInPlayGamesSdk::CloseScreen() {
  if (auto* overlay = dynamic_cast<PlayGamesOverlay*>(overlay_.Get())) overlay->OnClickClose();
}

void StandInPlayGamesSdk::Show(const std::string& screen) {
  if (!authenticated_) {
    eng::LogError("PlayGames: the " + screen + " screen needs a signed-in player");
    return;
  }
  if (!eng::Engine::Exists()) return;
  CloseScreen();  // one screen at a time
  std::vector<PlayGamesOverlay::Entry> scores;
  // Reports for all leaderboard ids go into one list, under the current account name.
  for (const Report& r : reports_) scores.push_back({account_, r.score});
  const auto kind = screen == "leaderboard" ? PlayGamesOverlay::Screen::Leaderboard
                                            : PlayGamesOverlay::Screen::Achievements;
  overlay_ = eng::Engine::Get().PersistentRoot()->Add<PlayGamesOverlay>(kind, account_, std::move(scores));
}

void StandInPlayGamesSdk::ShowLeaderboardUI() { Show("leaderboard"); }

void StandInPlayGamesSdk::ShowAchievementsUI() { Show("achievements"); }

void StandInPlayGamesSdk::ReportScore(int64_t score, const std::string& leaderboardId, SignedIn done) {
  // Fixed at the time of the call: signing in before the answer arrives does not change it.
  const bool ok = authenticated_;
  if (ok) reports_.push_back({leaderboardId, score});
  Later([done = std::move(done), ok] {
    if (done) done(ok);
  });
}
