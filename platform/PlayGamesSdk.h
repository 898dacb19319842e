#pragma once
// The games service of the phone (sign-in, the player's name, the service's own leaderboard and
// achievements screens, score reports). The desktop stand-in signs in with the account and the
// outcome the deployment settings give, keeps the scores reported to it, and shows its two screens
// as overlays above the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"

class PlayGamesSdk {
 public:
  using SignedIn = std::function<void(bool success)>;
  virtual ~PlayGamesSdk() = default;

  // Makes this service the app's games platform.
  virtual void Activate() = 0;
  // Signs the local user in; answers on a later frame.
  virtual void Authenticate(SignedIn done) = 0;
  virtual bool IsAuthenticated() const = 0;
  // The signed-in user's name; empty when nobody is signed in.
  virtual std::string UserName() const = 0;
  virtual void ShowLeaderboardUI() = 0;
  virtual void ShowAchievementsUI() = 0;
  // Reports a score to a leaderboard; `done` (may be empty) answers on a later frame.
  virtual void ReportScore(int64_t score, const std::string& leaderboardId, SignedIn done) = 0;
};

class StandInPlayGamesSdk : public PlayGamesSdk {
 public:
  // How a sign-in ends: the player signs in, cancels the dialog, or the service fails.
  enum class Outcome { Success, Canceled, Failed };
  // "success" | "cancel" | "fail".
  static std::optional<Outcome> ParseOutcome(const std::string& text);

  struct Report {
    std::string leaderboardId;
    int64_t score = 0;
  };

  StandInPlayGamesSdk(std::string account, Outcome outcome);
  ~StandInPlayGamesSdk() override;

  void SetOutcome(Outcome outcome) { outcome_ = outcome; }
  void SetAccount(const std::string& account) { account_ = account; }
  bool IsActivated() const { return activated_; }
  int SignInAttempts() const { return attempts_; }
  const std::vector<Report>& Reports() const { return reports_; }
  // The overlay on screen: "leaderboard", "achievements" or empty.
  std::string ShownScreen() const;
  // Closes the overlay on screen (its close button does the same).
  void CloseScreen();

  void Activate() override { activated_ = true; }
  void Authenticate(SignedIn done) override;
  bool IsAuthenticated() const override { return authenticated_; }
  std::string UserName() const override { return authenticated_ ? account_ : std::string(); }
  void ShowLeaderboardUI() override;
  void ShowAchievementsUI() override;
  void ReportScore(int64_t score, const std::string& leaderboardId, SignedIn done) override;

 private:
  void Later(std::function<void()> fn);
  void Show(const std::string& screen);

  std::string account_;
  Outcome outcome_;
  bool activated_ = false;
  bool authenticated_ = false;
  int attempts_ = 0;
  std::vector<Report> reports_;
  eng::NodeRef<eng::Node> overlay_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
