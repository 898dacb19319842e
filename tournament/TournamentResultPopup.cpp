/*
 * Shows the result of a finished round and posts it to the server. SetData does both: it fills the
 * labels, decides whether this is a regular or a bonus round, and sends the matching request. The
 * answer reaches OnPosted, which writes the status and enables the close button that the
 * constructor disabled. Closing fades back to the tournament scene.
 */
#include "tournament/TournamentResultPopup.h"

#include <cstdint>
#include <numeric>

#include "engine/localization.h"
#include "engine/log.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "protocol/TournamentModel.h"
#include "server/NetworkManager.h"
#include "shell/Indicator.h"
#include "shell/PopupKit.h"
#include "shell/SFXManager.h"
#include "shell/SpritePool.h"

namespace {
constexpr eng::Color kStatusWait = PopupKit::kTextMuted;
constexpr eng::Color kStatusOk = eng::Color::Hex(0x2e9e5b);
constexpr eng::Color kStatusFailed = eng::Color::Hex(0xd6304f);

// "{0}" of a localised pattern.
std::string Fill(const std::string& pattern, const std::string& value) {
  // Replaces the first placeholder only; a pattern without one comes back unchanged.
  std::string text = pattern;
  const size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, value);
  return text;
}

std::string MinutesSeconds(int seconds) {
  // A negative time counts as zero. There is no hour part: 65 gives "1:05" and 3600 gives "60:00".
  if (seconds < 0) seconds = 0;
  const std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}
}  // namespace

TournamentResultPopup::TournamentResultPopup() : LumPopup("TournamentResultPopup") {
  using namespace PopupKit;
  AddBackdrop(this, 190);
  eng::Node* panel = AddPanel(this, {620, 760}, {0, 20});
  AddTitle(panel, eng::Loc().Get("TournamentRound_RoundResult"));
  AddIcon(panel, "imgTrophy", "Sprites/Icons/trophy", {0, 220}, {120, 120});
  txtRound = AddLabel(panel, "txtRound", "", 34, {0, 130}, {540, 44}, kTextMuted);
  AddLabel(panel, "lblScore", eng::Loc().Get("Endless_Score"), 30, {0, 70}, {400, 40}, kTextMuted);
  txtScore = AddLabel(panel, "txtScore", "0", 88, {0, 0}, {540, 100}, kTextDark);
  txtDetail = AddLabel(panel, "txtDetail", "", 28, {0, -75}, {540, 40}, kTextMuted);
  txtStatus = AddLabel(panel, "txtStatus", eng::Loc().Get("TournamentRound_Posting"), 30, {0, -150}, {540, 90}, kStatusWait);
  btnClose = AddButton(panel, "btnClose", eng::Loc().Get("TournamentRound_BackToLobby"), ButtonStyle::Primary, {0, -280},
                       {420, 110});
  btnClose->AddListener([this] { OnClickClose(); });
  // Must be read before SetCloseEnabled(false) puts the gray sprite on the button; read later, the
  // gray face would be taken for the enabled one.
  enabledFace_ = btnClose->sprite;
  SetCloseEnabled(false);
  SetupAnimations(this, "");
}

void TournamentResultPopup::Start() {
  LumPopup::Start();
  SFXManager::Instance()->PlayEffect("Best");
}

void TournamentResultPopup::SetData(const std::vector<int>& score, int playtime, int hammer) {
  playtime_ = playtime;
  hammer_ = hammer;
  // The 64-bit start value makes the whole sum 64-bit, so many large scores do not overflow an int
  // on the way.
  const int64_t total = std::accumulate(score.begin(), score.end(), int64_t{0});
  if (txtScore) txtScore->SetText(std::to_string(total));
  if (txtDetail) {
    // Each entry of score counts as one merge: {10, 20, 40} shows a total of 70 and 3 merges.
    txtDetail->SetText(Fill(eng::Loc().Get("TournamentRound_Merges"), std::to_string(score.size())) + "   " +
                       Fill(eng::Loc().Get("TournamentRound_PlayTime"), MinutesSeconds(playtime)));
  }

  GameData* data = GameData::Instance();
  bonus_ = data->tournamentBonusRound > 0;
  const auto& record = data->tournamentData;
  // A regular round follows those already recorded: with two in the record this is round 3, and
  // with no tournament loaded it is round 1.
  round_ = bonus_ ? data->tournamentBonusRound : static_cast<int>(record ? record->record.size() : 0) + 1;
  if (txtRound) {
    txtRound->SetText(Fill(eng::Loc().Get(bonus_ ? "TournamentRound_BonusRoundN" : "TournamentRound_RoundN"), std::to_string(round_)));
  }

  // The popup may be gone when the answer arrives. The reference then gives null and the answer is
  // dropped.
  eng::NodeRef<TournamentResultPopup> self(this);
  auto answered = [self](bool ok) {
    const std::string message = NetworkManager::Instance()->LastRefusal();
    if (TournamentResultPopup* p = self.Get()) p->OnPosted(ok, message);
  };
  if (bonus_) {
    NetworkManager::Instance()->FinishTournamentBonusRound(score, round_, playtime, hammer, answered);
  } else {
    NetworkManager::Instance()->FinishTournament(score, round_, playtime, hammer, answered);
  }
}

void TournamentResultPopup::OnPosted(bool ok, const std::string& message) {
  posted_ = ok;
  if (txtStatus) {
    if (ok) {
      txtStatus->SetText(eng::Loc().Get("TournamentRound_Recorded"));
      txtStatus->color = kStatusOk;
    } else {
      std::string text = eng::Loc().Get("TournamentRound_NotRecorded");
      if (!message.empty()) text += "\n" + message;
      txtStatus->SetText(text);
      txtStatus->color = kStatusFailed;
      eng::LogError("TournamentResultPopup: round " + std::to_string(round_) + " was not recorded" +
                    (message.empty() ? std::string() : ": " + message));
    }
  }
  // Enabled after a failure too, or the player could not leave the popup.
  SetCloseEnabled(true);
}

void TournamentResultPopup::SetCloseEnabled(bool enabled) {
  if (!btnClose) return;
  btnClose->interactable = enabled;
  auto gray = SpritePool::Instance()->buttonGray;
  // Without a gray sprite the normal face stays, and only the interactable flag tells the two
  // states apart.
  btnClose->sprite = enabled || !gray ? enabledFace_ : gray;
}

void TournamentResultPopup::OnClickClose() {
  if (!btnClose || !btnClose->interactable) return;
  // Disabled before the fade begins, so a second press or the back key cannot start another one.
  SetCloseEnabled(false);
  Indicator::Instance()->FadeScene(Define::SCENE_TOURNAMENT, 0, 0, 1, 1, nullptr);
}

void TournamentResultPopup::OnBackButtonPressed() {
  if (btnClose && btnClose->interactable) OnClickClose();
}
