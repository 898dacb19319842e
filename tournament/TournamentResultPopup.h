#pragma once
// The result of a tournament round: the round total, what the round was (a regular round n of
// four, or a bonus round), and the post of the round to the game server. The close button stays
// disabled until the server has answered, success or not; then it fades to the lobby. A refused
// or lost post says plainly that the round was not recorded (with the server's reason when it
// gave one). The back key acts as the close button only once it is enabled.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class TournamentResultPopup : public LumPopup {
 public:
  TournamentResultPopup();

  // Shows the total of `score` and posts the round: a regular round (numbered after the rounds
  // of the loaded record) unless GameData names a bonus round.
  void SetData(const std::vector<int>& score, int playtime, int hammer);

  void OnClickClose();
  void OnBackButtonPressed() override;

  // The post's outcome: none while it is on its way.
  std::optional<bool> Posted() const { return posted_; }
  int Round() const { return round_; }
  int PlayTime() const { return playtime_; }
  int Hammer() const { return hammer_; }
  bool IsBonusRound() const { return bonus_; }

  eng::ui::Text* txtScore = nullptr;
  eng::ui::Text* txtRound = nullptr;
  eng::ui::Text* txtDetail = nullptr;
  eng::ui::Text* txtStatus = nullptr;
  eng::ui::Button* btnClose = nullptr;

 protected:
  void Start() override;

 private:
  void OnPosted(bool ok, const std::string& message);
  void SetCloseEnabled(bool enabled);

  std::shared_ptr<eng::Sprite> enabledFace_;
  std::optional<bool> posted_;
  int round_ = 0;
  int playtime_ = 0;
  int hammer_ = 0;
  bool bonus_ = false;
};
