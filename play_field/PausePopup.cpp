/*
 * Builds the pause panel in code and decides what each of its buttons does. Resume and close only
 * start the closing clip, the stage list is passed on as an event, and restart and exit branch on
 * the game mode. That mode is read from GameData afresh at each step: in the constructor for the
 * exit label, in OnCreated to disable two buttons, and again when a button is pressed.
 */
#include "play_field/PausePopup.h"

#include "engine/localization.h"
#include "play_field/BottomUI.h"
#include "play_field/EndlessFlow.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "shell/PopupKit.h"
#include "shell/SpritePool.h"

eng::Event PausePopup::onTournamentExit;

namespace {
constexpr const char* kPopupClose = "Popup Close";
}

PausePopup::PausePopup() : LumPopup("PausePopup") {
  using namespace PopupKit;
  AddBackdrop(this);
  eng::Node* panel = AddPanel(this, {600, 820});
  AddTitle(panel, eng::Loc().Get("Pause_Title"));
  AddIcon(panel, "imgPause", "Sprites/Icons/pause", {0, 250}, {120, 120});

  auto* play = AddButton(panel, "btnPLay", eng::Loc().Get("Pause_Resume"), ButtonStyle::Primary, {0, 100},
                         {440, 116}, ButtonExtras{"Sprites/Icons/play", "", 44});
  play->AddListener([this] { OnClickPLay(); });
  btnRestart = AddButton(panel, "btnRestart", eng::Loc().Get("Endless_Restart"), ButtonStyle::Blue, {0, -35},
                         {440, 104});
  btnRestart->AddListener([this] { OnClickRestart(); });
  btnStages = AddButton(panel, "btnStages", eng::Loc().Get("Pause_StageList"), ButtonStyle::Purple, {0, -155},
                           {440, 104}, ButtonExtras{"Sprites/Icons/star", "", 40});
  btnStages->AddListener([this] { OnClickStageList(); });
  // In a tournament round the exit ends the round (its result is posted) instead of going home.
  const bool tournament = GameData::Instance()->gameMode == GameMode::Tournament;
  auto* exit = AddButton(panel, "btnExit", eng::Loc().Get(tournament ? "TournamentRound_EndRound" : "Endless_Home"),
                         ButtonStyle::Gray, {0, -275}, {440, 104});
  exit->AddListener([this] { OnClickExit(); });
  AddCloseButton(panel)->AddListener([this] { OnClickClose(); });

  // The hidden control: an invisible patch in the panel's top-left corner.
  auto* xx = panel->Add<eng::ui::Button>("btnXX");
  xx->anchorMin = xx->anchorMax = {0, 1};
  xx->position = {50, -50};
  xx->size = {90, 90};
  // The clear colour and a pressed scale of 1 keep the patch from showing, even while it is held
  // down.
  xx->color = eng::Color::Clear();
  xx->pressedScale = 1.0f;
  xx->AddListener([this] { OnClickXX(); });

  SetupAnimations(this, kPopupClose);
}

void PausePopup::OnCreated() {
  if (GameData::Instance()->gameMode == GameMode::Tournament) {
    btnRestart->interactable = false;
    // Clearing interactable does not swap the picture here, so the gray sprite is set beside it to
    // make the state visible.
    btnRestart->sprite = SpritePool::Instance()->buttonGray;
    // A tournament round cannot be left for a stage.
    btnStages->interactable = false;
    btnStages->sprite = SpritePool::Instance()->buttonGray;
  }
}

// Starts the closing clip instead of calling Close. The back button takes the same way through
// OnClickClose.
void PausePopup::OnClickPLay() { GetAnimator()->Play(kPopupClose); }

void PausePopup::OnClickClose() { GetAnimator()->Play(kPopupClose); }

void PausePopup::OnClickStageList() {
  // The scene opens the list over this menu; closing the list comes back here.
  if (btnStages && btnStages->interactable) BottomUI::onClickStageList.Raise();
}

void PausePopup::OnClickRestart() {
  EndlessFlow::ShowBusyForOneSecond();
  // Stage mode reloads its own scene and leaves isRestart untouched; the flag is raised just for
  // the path to SCENE_GAME.
  if (GameData::Instance()->gameMode == GameMode::Stage) {
    EndlessFlow::FadeScene(Define::SCENE_STAGE);
    return;
  }
  // Set before the fade starts, so the flag is in place by the time the game scene loads.
  GameData::Instance()->isRestart = true;
  EndlessFlow::FadeScene(Define::SCENE_GAME);
}

void PausePopup::OnClickExit() {
  if (GameData::Instance()->gameMode == GameMode::Tournament) {
    // Listeners are told before the popup closes. This path calls Close directly, without the
    // closing clip and without loading a scene from here.
    onTournamentExit.Raise();
    Close();
    return;
  }
  EndlessFlow::FadeScene(Define::SCENE_TITLE);
}

void PausePopup::OnClickXX() {
  // Presses 1 to 20 only raise the count; on the 21st the test 20 < 20 fails and the debugger
  // opens. Nothing here resets the count, so further presses on the same popup open it again.
  if (mediationDebuggerCount < kDebuggerPresses) {
    ++mediationDebuggerCount;
    return;
  }
  AdsManager::Instance()->ShowMediationDebugger();
}
