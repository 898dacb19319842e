/*
 * Runs one stage round: a level record becomes a board with a mission, blocks fall, are fired into
 * a lane and merge, and a landing can win or lose the round. Coroutines carry it: coFalldownBlock
 * lowers the block in newBlock, coFireBlock puts it into a cell and merges, and coMakeNewBlock
 * brings the next one. The game state, isBlockFalldown and touchEnable are the gates between them,
 * so the order in which they are set matters. levelData must be filled before coStartGame runs. A
 * loss can lead to a revive, a win to the ceremony and the result popup.
 */
#include "stage/StageGameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/animator.h"
#include "engine/device_info.h"
#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/BottomUI.h"
#include "play_field/DiePopup.h"
#include "play_field/EndlessFlow.h"
#include "play_field/MathUtil.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/PiggyBank.h"
#include "player/Saturating.h"
#include "server/NetworkManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "shell/LumAnimation.h"
#include "shell/LumPopup.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"
#include "stage/LevelEditorPopup.h"
#include "stage/LevelManager.h"
#include "stage/StageResultPopup.h"
#include "stage/StageStartPopup.h"
#include "stage/TumbleWorld.h"

// When set, it takes the place of the NetworkManager call in PlayLog.
std::function<void(int, int, bool)> StageGameScene::playLogSender;

namespace {
void PlaySfx(const std::string& name, float delay = 0) { SFXManager::Instance()->PlayEffect(name, delay); }

// Animations are optional artwork: a null node, a missing animator or an unknown state just gives
// false, so callers need no checks of their own.
bool PlayState(eng::Node* node, const std::string& state) {
  if (!node) return false;
  eng::Animator* animator = node->GetAnimator();
  if (!animator || !animator->HasState(state)) return false;
  return animator->Play(state);
}

// Background tints of the three difficulty tiers.
bool HardColor(int hard, eng::Color& out) {
  // An unknown tier leaves `out` alone and returns false, so TintBackground keeps the image's
  // present colour.
  switch (hard) {
    case 0: out = {255, 143, 13, 255}; return true;
    case 1: out = {255, 104, 37, 255}; return true;
    case 2: out = {255, 65, 0, 255}; return true;
    default: return false;
  }
}

std::string BlockSprite(int number) { return "Sprites/Blocks/block_" + std::to_string(number); }

void Punch(eng::Node* node) {
  if (!node) return;
  // Running tweens end and the scale returns to 1 before the new punch, so quick repeats start
  // from the normal size and not from one still swollen by the last punch.
  eng::tween::KillTweensOf(node, true);
  node->scale = {1, 1};
  eng::tween::PunchScale(node, {0.3f, 0.3f}, 0.3f, 10, 1.0f);
}
}  // namespace

StageGameScene::StageGameScene() : BaseGameScene("StageGameScene") {}

StageGameScene::~StageGameScene() = default;

// Reads the level and moves the record into the scene. On failure the present level data stays as
// it is, and the caller has to leave the scene.
bool StageGameScene::LoadLevel(int level) {
  std::optional<LevelModel> model = LevelManager::Instance()->GetLevelData(level);
  if (!model) {
    eng::LogError("StageGameScene: level " + std::to_string(level) + " cannot be played, back to the hub");
    return false;
  }
  SetLevelData(std::move(*model));
  return true;
}

// --- lifecycle ---

void StageGameScene::OnCreated() {
  BaseGameScene::OnCreated();
  BuildCells();
  GameData* data = GameData::Instance();
  // A record handed in beforehand (hasLevel_) is kept, and an editing session waits for the
  // editor's record. The tests run from left to right, so the file is read only when neither
  // applies.
  if (!data->isEditing && !hasLevel_ && !LoadLevel(data->playingLevel)) {
    // Nothing to play: back to the hub (the endless game while there is no title screen).
    const bool title = eng::Engine::Get().HasScene(Define::SCENE_TITLE);
    data->gameMode = GameMode::Solo;
    EndlessFlow::FadeScene(title ? Define::SCENE_TITLE : Define::SCENE_GAME);
  }
  // False after a failed load and in an editor session that has no record yet; `hard` means
  // nothing then.
  if (hasLevel_) TintBackground();
  if (txtCoin) txtCoin->SetText(std::to_string(data->Coin()));
  RefreshStageTitle();
  if (btnEditor) btnEditor->SetActive(false);
  Analytics::SetScreen("StageGame");
}

void StageGameScene::OnEnable() {
  BaseGameScene::OnEnable();
  // The handlers capture `this`, so each subscription must end before the scene does. The ids are
  // kept for OnDisable, which needs them to unsubscribe.
  reviveId_ = DiePopup::onRevive.Subscribe([this] { OnRevive(); });
  startCoinId_ = StageStartPopup::onCoinValueChanged.Subscribe([this] { OnCoinValueChanged(); });
  testId_ = LevelEditorPopup::OnStartTest.Subscribe([this](const LevelModel& model) { StartTestLevel(model); });
}

void StageGameScene::OnDisable() {
  DiePopup::onRevive.Unsubscribe(reviveId_);
  StageStartPopup::onCoinValueChanged.Unsubscribe(startCoinId_);
  LevelEditorPopup::OnStartTest.Unsubscribe(testId_);
  reviveId_ = startCoinId_ = testId_ = 0;
  BaseGameScene::OnDisable();
}

void StageGameScene::Start() { StartTask(coSceneStart()); }

void StageGameScene::Update(float dt) {
  BaseGameScene::Update(dt);
  // tumble_ stays null until coWinCeremony builds it, so normal play skips the physics.
  if (tumble_) tumble_->Step(dt);
}

eng::Task StageGameScene::coSceneStart() {
  co_await eng::NextFrame();
  if (!hasLevel_ && !GameData::Instance()->isEditing) co_return;  // leaving already
  if (touchBlock) touchBlock->SetActive(true);
  PlayGameUI("GAME UI Start");
  // Started once per scene, not once per round. The loop idles by itself until the state is
  // Playing and a block is allowed to fall.
  fallTask_ = StartTask(coFalldownBlock());
  Invoke(kStartDelay, [this] {
    if (touchBlock) touchBlock->SetActive(false);
    if (GameData::Instance()->isEditing) {
      // The editor stays until the scene goes; nothing starts before it asks for a test round.
      levelEditor = LumPopup::Create<LumPopup>(TemplatePool::POPUP_EDITOR, uiPopup);
      return;
    }
    OpenStartPopup();
  });
}

// Shows the start popup and begins the round when it closes. The preview choice comes through
// onStart and has to arrive before onClose, because coStartGame reads isPreviewEnabled.
void StageGameScene::OpenStartPopup() {
  auto* start = LumPopup::Create<StageStartPopup>(TemplatePool::POPUP_STAGE_START, uiPopup);
  if (!start) {
    // Without the popup the player cannot choose, so levels up to 9 get the preview and later ones
    // start without it.
    isPreviewEnabled = GameData::Instance()->playingLevel <= 9;
    StartTask(coStartGame());
    return;
  }
  start->SetData(levelData);
  // The callbacks hold a NodeRef instead of `this`, so a popup that closes after the scene is gone
  // does nothing.
  eng::NodeRef<StageGameScene> self(this);
  start->onStart = [self](bool preview) {
    if (StageGameScene* s = self.Get()) s->isPreviewEnabled = preview;
  };
  start->onClose = [self] {
    if (StageGameScene* s = self.Get()) s->StartTask(s->coStartGame());
  };
}

// --- the round set-up ---

void StageGameScene::TintBackground() {
  eng::Color color;
  if (imgStageBack && HardColor(levelData.hard, color)) imgStageBack->color = color;
}

void StageGameScene::RefreshStageTitle() {
  if (!txtStage) return;
  // In the editor playingLevel need not match the level under test, so the number comes from the
  // record itself.
  const int level = GameData::Instance()->isEditing ? levelData.level : GameData::Instance()->playingLevel;
  txtStage->SetText(eng::Loc().Get("Stage") + " " + std::to_string(level));
}

// Takes blocks, effects, markers and blocked tiles off the board and empties the lists that refer
// to them. The cells stay, so their block and effect entries must be reset here or the next round
// would find stale pointers.
void StageGameScene::ClearBoard() {
  for (Cell& c : cells) {
    if (c.block) {
      // isLive goes false before Destroy, so code that still holds the pointer and tests the flag
      // leaves the block alone.
      c.block->isLive = false;
      c.block->Destroy();
      c.block = nullptr;
    }
    if (eng::Node* fx = c.effect.Get()) fx->Destroy();
    c.effect = {};
  }
  if (newBlock) {
    newBlock->isLive = false;
    newBlock->Destroy();
    newBlock = nullptr;
  }
  for (eng::Node* mark : fixedMarks_) mark->Destroy();
  fixedMarks_.clear();
  if (blockParent) {
    // TargetCell markers are kept in no list; BuildBoard gives them this name so that they can be
    // found again here.
    for (const auto& child : blockParent->Children()) {
      if (child->Name() == "TargetCell") child->Destroy();
    }
  }
  targetCells.clear();
  targetBlocks.clear();
  keepCompletedBlocks.clear();
  fixedCells.clear();
}

// Turns levelData into the visible board: range icons, map artwork, then the cells with their
// blocks, targets and blocked tiles. ClearBoard runs first, so nothing of an earlier round remains
// when the new pieces are placed.
void StageGameScene::BuildBoard() {
  ClearBoard();
  TemplatePool* pool = TemplatePool::Instance();

  // Block-range icons, in list order.
  if (blockRangeParent) {
    for (const auto& child : blockRangeParent->Children()) child->Destroy();
    const size_t n = levelData.blockRange.size();
    // One row of icons across the holder; long ranges squeeze together.
    const float pitch = std::min(50.0f, blockRangeParent->size.x / static_cast<float>(std::max<size_t>(n, 1)));
    for (size_t k = 0; k < n; ++k) {
      eng::Node* icon = pool->Has(TemplatePool::START_BLOCK_RANGE) ? pool->Instantiate(TemplatePool::START_BLOCK_RANGE, blockRangeParent) : nullptr;
      if (!icon) continue;
      // Centres the row on the holder: three icons at a pitch of 50 stand at -50, 0 and 50.
      icon->position = {pitch * (static_cast<float>(k) - static_cast<float>(n - 1) * 0.5f), 0};
      // Leaves a gap of 4 in a squeezed row: a pitch of 30 gives a side of 26 and a scale of 26 /
      // 52 = 0.5. From a pitch of 48 upwards the side stays at 44.
      const float side = std::min(44.0f, pitch - 4.0f);
      icon->scale = {side / 52.0f, side / 52.0f};
      if (auto* image = icon->FindComponent<eng::ui::Image>()) image->SetSprite(BlockSprite(levelData.blockRange[k]));
    }
  }

  // The map artwork and its neon.
  if (objMap) objMap->Destroy();
  objMap = nullptr;
  animMap = nullptr;
  if (boardParent && levelData.map >= 0 && pool->ListSize(TemplatePool::MAPS) > static_cast<size_t>(levelData.map)) {
    objMap = pool->InstantiateAt(TemplatePool::MAPS, static_cast<size_t>(levelData.map), boardParent);
  }
  // Without a template for this map the scene can supply artwork through fallbackMap. That may
  // return nothing as well; objMap and animMap then stay null, which PlayState accepts.
  if (!objMap && boardParent && fallbackMap) {
    if (auto made = fallbackMap()) objMap = boardParent->AddChild(std::move(made));
  }
  if (objMap) {
    // Over the board's cells, so its walls and neon show, and under the dead line and the blocks.
    eng::Node* cellLayer = boardParent->FindByName("Cells");
    objMap->SetSiblingIndex(cellLayer && cellLayer->Parent() == boardParent ? cellLayer->SiblingIndex() + 1 : 0);
    animMap = objMap->FindByName("Neon On");
  }

  BuildCells();
  for (const CellModel& cm : levelData.cells) {
    Cell* cell = GetCell(cm.x, cm.y);
    if (!cell || cm.x < 0 || cm.x >= Board::kLanes || cm.y < 0 || cm.y >= Board::kRows) {
      eng::LogError("StageGameScene: level " + std::to_string(levelData.level) + " names a cell off the board");
      continue;
    }
    // If a level lists a cell twice, the first block stays and the second number is ignored, while
    // the cell type of the second entry still applies below.
    if (cm.blockNumber > 0 && !cell->block) {
      Block* block = CreateBlock(cell->position);
      block->SetNumber(cm.blockNumber);
      block->x = cell->x;
      block->y = cell->y;
      cell->block = block;
    }
    switch (cm.cellType) {
      case CellType::TargetBlock:
        if (cell->block) {
          if (eng::Node* marker = pool->Has(TemplatePool::TARGET_BLOCK) ? pool->Instantiate(TemplatePool::TARGET_BLOCK, cell->block) : nullptr) {
            // The marker is a child of the block and travels with it; index 0 puts it behind the
            // block's other children. The ref in block->effect lets RemoveTarget take it away.
            marker->SetSiblingIndex(0);
            cell->block->effect = eng::NodeRef<eng::Node>(marker);
          }
          // Listed even when there is no marker template, because the mission counts this list and
          // not the markers.
          targetBlocks.emplace_back(cell->block);
        }
        break;
      case CellType::TargetCell:
        if (blockParent && pool->Has(TemplatePool::TARGET_CELL)) {
          if (eng::Node* marker = pool->Instantiate(TemplatePool::TARGET_CELL, blockParent)) {
            marker->SetName("TargetCell");
            marker->position = cell->position;
            marker->SetSiblingIndex(0);  // behind the blocks
          }
        }
        // A cell is entered once only, since a duplicate would make CheckWin count one filled cell
        // twice.
        if (std::find(targetCells.begin(), targetCells.end(), cell) == targetCells.end()) targetCells.push_back(cell);
        break;
      case CellType::Fixed:
        if (!IsFixed(cell)) fixedCells.push_back(cell);
        break;
      case CellType::None:
        break;
    }
  }
  // A blocked cell shows as a sealed tile (over the empty cell frame, under the blocks).
  if (blockParent) {
    for (Cell* c : fixedCells) {
      auto* mark = blockParent->Add<eng::ui::Image>("FixedCell", eng::LoadSprite("Sprites/UI/frame_cell"));
      mark->size = {126, 126};
      mark->position = c->position;
      mark->color = {28, 24, 52, 235};
      mark->SetSiblingIndex(0);
      auto* lock = mark->Add<eng::ui::Image>("imgLock", eng::LoadSprite("Sprites/Icons/lock"));
      lock->size = {46, 46};
      lock->color = {255, 255, 255, 70};
      fixedMarks_.push_back(mark);
    }
  }
}

bool StageGameScene::IsFixed(const Cell* cell) const {
  return std::find(fixedCells.begin(), fixedCells.end(), cell) != fixedCells.end();
}

// Shows the one panel that fits the level's mission and fills in its text, picture and counter.
// Score is handled apart: there targetNumber is the score to reach and targetCount the seconds
// allowed. In the other missions targetCount is the goal of the counter.
void StageGameScene::SetupMission() {
  eng::Node* panels[5] = {missionScore, missionMakeNumber, missionRemoveTarget, missionKeepNumber, missionFillCell};
  for (eng::Node* p : panels) {
    if (p) p->SetActive(false);
  }
  const MissionType mission = levelData.mission;
  const auto format = [](const std::string& term, const std::string& value) {
    std::string text = eng::Loc().Get(term);
    const size_t at = text.find("{0}");
    // Replaces the first placeholder, which is three characters long. A translation without one is
    // shown as it stands.
    if (at != std::string::npos) text.replace(at, 3, value);
    return text;
  };
  if (mission == MissionType::Score) {
    if (missionScore) missionScore->SetActive(true);
    if (txtMissionScoreDesc) txtMissionScoreDesc->SetText(format("MissionDescScore", std::to_string(levelData.targetNumber)));
    if (txtScore) txtScore->SetText("0");
    missionTimeLeft = static_cast<float>(std::max(0, levelData.targetCount));
    if (txtMissionTimer) txtMissionTimer->SetText(TimerText(missionTimeLeft));
    // A timer of an earlier round may still be running. Two of them would each take the frame time
    // off missionTimeLeft, and the clock would run at double speed.
    if (timerTask_) StopTask(timerTask_);
    timerTask_ = StartTask(coMissionTimer());
    return;
  }
  // The enum value less 2 indexes the text and picture arrays. The score panel sits in front in
  // `panels`, hence the + 1 below: value 4 gives index 2 and panels[3].
  const int index = static_cast<int>(mission) - 2;
  if (index < 0 || index > 3) return;
  eng::Node* panel = panels[index + 1];
  if (panel) panel->SetActive(true);
  std::string desc;
  switch (mission) {
    case MissionType::MakeNumber: desc = format("MissionDescMakeNumber", MathUtil::ConvertToKMG(levelData.targetNumber)); break;
    case MissionType::RemoveTarget: desc = eng::Loc().Get("MissionDescRemoveTarget"); break;
    case MissionType::KeepNumber: desc = eng::Loc().Get("MissionDescKeepNumber"); break;
    case MissionType::FillCell: desc = format("MissionDescFillCell", MathUtil::ConvertToKMG(levelData.targetNumber)); break;
    default: break;
  }
  if (txtMissionDesc[index]) txtMissionDesc[index]->SetText(desc);
  if (imgMissionNumber[index] && levelData.targetNumber > 0) imgMissionNumber[index]->SetSprite(BlockSprite(levelData.targetNumber));
  RefreshCounter(index, 0, false);
}

// Writes a counter such as 2/5 for count 2 and targetCount 5. An index outside 0 to 3 or a missing
// label is ignored, and `punch` is false only for the silent first display.
void StageGameScene::RefreshCounter(int index, int count, bool punch) {
  if (index < 0 || index > 3 || !txtMissionCount[index]) return;
  txtMissionCount[index]->SetText(std::to_string(count) + "/" + std::to_string(levelData.targetCount));
  if (punch) Punch(txtMissionCount[index]);
}

// Takes a round from levelData to the point where the player can start. The order matters:
// BuildBoard places the targets that the mission counts, and the board must stand before the first
// block looks for its landing cell.
eng::Task StageGameScene::coStartGame() {
  GameData* data = GameData::Instance();
  data->SetPlayCount(Saturating::Add(data->PlayCount(), 1));
  score = 0;
  speed = kStartSpeed;
  selectedLane = 2;
  makeNumberCount = 0;
  missionTimerLevel = 0;
  BuildBoard();
  SetupMission();
  // Fills nextBlockNumber for the first block; coMakeNewBlock uses that and draws the following
  // one. With nextNumbers 2, 4, 8 the first block is a 2 and the preview has the 4.
  MakeNextNumber();
  co_await coMakeNewBlock();
  if (isPreviewEnabled) {
    ShowPreviewOffer(false);
    RefreshPreviewBlock();
    // coMakeNewBlock has just allowed the fall, so it is taken back while the preview is being
    // shown.
    isBlockFalldown = false;
    PlayGameUI("Preview Appear");
    co_await eng::Wait(kPreviewHold);
    isBlockFalldown = true;
    co_await eng::Wait(1.0f);
  } else {
    ShowPreviewOffer(true);
    co_await eng::Wait(1.0f);
  }
  touchEnable = true;
  SetGameState(GameState::Pause);
  StartTutorial();
  // Tested after StartTutorial, which can clear the flag again when level 11's popup cannot be
  // made. A guided round skips tap-to-play and goes straight to Playing, while coFalldownBlock
  // still holds the block in place.
  if (isTutorial) {
    SetGameState(GameState::Playing);
  } else {
    ShowTapToPlay();
  }
  RefreshNeon();
}

// Hands out the level's scripted numbers first, front to back, removing each from levelData, and
// then draws from blockRange. A round therefore uses up its record and cannot be started again
// from the same one.
void StageGameScene::MakeNextNumber() {
  if (!levelData.nextNumbers.empty()) {
    nextBlockNumber = levelData.nextNumbers.front();
    levelData.nextNumbers.erase(levelData.nextNumbers.begin());
  } else if (!levelData.blockRange.empty()) {
    nextBlockNumber = levelData.blockRange[static_cast<size_t>(eng::Rng().Range(0, static_cast<int>(levelData.blockRange.size())))];
  } else {
    // A level without numbers left plays on with 2s rather than stalling.
    nextBlockNumber = 2;
  }
  // Applies to scripted and drawn numbers alike: one that is no block number is replaced by 2.
  if (!IsBlockNumber(nextBlockNumber)) nextBlockNumber = 2;
}

// Falls back to a plain Block when the template gives none, so the result can be used without a
// null check. The caller still sets its number and, once it lands, its cell.
Block* StageGameScene::CreateBlock(eng::Vec2 local) {
  eng::Node* made = blockParent ? TemplatePool::Instance()->Instantiate(TemplatePool::GAME_BLOCK, blockParent) : nullptr;
  Block* block = made ? made->FindComponent<Block>() : nullptr;
  if (!block) block = blockParent ? blockParent->Add<Block>() : Add<Block>();
  block->position = local;
  return block;
}

eng::Task StageGameScene::coMakeNewBlock() {
  // Rows run from 0 to kRows - 1, so row kRows lies just above the board. Where the lane has a
  // marker node, its position is used instead.
  Block* block = CreateBlock(Board::CellPosition(selectedLane, Board::kRows));
  if (selectedLane >= 0 && selectedLane < static_cast<int>(lanes.size()) && lanes[static_cast<size_t>(selectedLane)]) {
    block->SetWorldPosition(lanes[static_cast<size_t>(selectedLane)]->WorldPosition());
  }
  newBlock = block;
  block->SetNumber(nextBlockNumber);
  if (block->body) {
    block->body->scale = {0.6f, 0.6f};
    eng::tween::Scale(block->body, {1, 1}, 0.16f)->SetEase(eng::Ease::OutBack);
  }
  MakeNextNumber();
  if (isPreviewEnabled) RefreshPreviewBlock();
  // coFalldownBlock takes the landing cell from topBlockCells, which the last merge may have
  // changed, so the list is rebuilt before this block can fall.
  RebuildTopBlockCells();
  // The round's first block is made before its tutorial starts; it is already part of the guide.
  const bool guided = isTutorial || (GetGameState() == GameState::None && HasBuiltInTutorial());
  // The roll comes last, so no random number is spent while a guide, a coin already out or the
  // interval rules a coin out anyway.
  if (!guided && !hasPiggyCoinBlock && PiggyIntervalLeft() <= 0 && eng::Rng().Range(0, 100) < Define::PIGGY_BANK_COIN_CHANCE) {
    block->AddCoin();
    hasPiggyCoinBlock = true;
  }
  // Every new block raises the speed by 1 up to the limit. Long merge chains in coFireBlock and a
  // revive bring it down again.
  speed = std::min(Define::BLOCK_SPEED_LIMIT, Saturating::Add(speed, 1));
  co_await eng::Wait(kNewBlockDelay);
  isBlockFalldown = true;
}

// --- falling and firing ---

eng::Task StageGameScene::coFalldownBlock() {
  // Runs as long as the scene, one step per kFallTick. The wait stands at the top, so the
  // `continue` paths below also give up control instead of spinning.
  while (true) {
    co_await eng::Wait(kFallTick);
    if (GetGameState() != GameState::Playing || !isBlockFalldown || isFrozen || isTutorial) continue;
    if (!newBlock || !newBlock->isLive) continue;
    if (selectedLane < 0 || selectedLane >= static_cast<int>(topBlockCells.size())) continue;
    const Cell* landing = topBlockCells[static_cast<size_t>(selectedLane)];
    if (!landing) continue;
    // The block's height above its landing cell. Far below it, as after a switch to a lane that is
    // stacked higher, the round is lost; level with it or slightly below, the block lands.
    // Otherwise it sinks by speed / 20, so a speed of 100 gives 5 units per tick.
    const float d = newBlock->position.y - landing->position.y;
    if (d < -kOvershootLimit) {
      isBlockFalldown = false;
      DieGame();
    } else if (d <= kLandingTolerance) {
      FireBlock();
    } else {
      newBlock->position.y -= speed / 20.0f;
    }
  }
}

void StageGameScene::OnLaneDrag(int lane) {
  // The lane is fixed while a guide runs. Firing stays possible, since a landing is what moves the
  // guide on.
  if (isTutorial) return;
  BaseGameScene::OnLaneDrag(lane);
}

void StageGameScene::OnDiscoverPiggyCoin() {
  if (isTutorial) {
    hasPiggyCoinBlock = false;  // as for any dropped discovery: a new coin may come later
    return;
  }
  BaseGameScene::OnDiscoverPiggyCoin();
}

void StageGameScene::FireBlock() {
  if (isTutorial) {
    if (LumPopup* overlay = tutorialPopup.Get()) {
      // The ref is cleared before Close, so an onClose that runs inside it no longer finds this
      // overlay. On the last overlay of a guide that callback is also what ends the tutorial.
      tutorialPopup = {};
      overlay->Close();
    }
  }
  if (newBlock && newBlock->isLive) StartTask(coFireBlock());
}

// Carries one shot from launch to outcome: the block takes its cell, drops and merges, and then
// the round is lost, won or goes on with another block. Touch is off from the start, and this
// method turns it on again only together with a new block.
eng::Task StageGameScene::coFireBlock() {
  touchEnable = false;
  isBlockFalldown = false;
  combo = 0;
  Block* block = newBlock;
  // Released at once, so neither the fall loop nor a second FireBlock can pick up the same block.
  // From here on the ref tells whether it still exists.
  newBlock = nullptr;
  eng::NodeRef<Block> ref(block);
  firedBlock_ = ref;
  int firedRow = 0;

  eng::Node* marker = selectedLane >= 0 && selectedLane < static_cast<int>(lanes.size()) ? lanes[static_cast<size_t>(selectedLane)] : nullptr;
  if (lineParent && marker && TemplatePool::Instance()->Has(TemplatePool::EFFECT_OUTLINE)) {
    if (eng::Node* outline = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_OUTLINE, lineParent)) {
      outline->position = marker->position - eng::Vec2{0, 68};
      Tint(outline, block->FaceColor());
    }
  }

  Cell* cell = GetTopBlockCell(selectedLane);
  // The lane has no landing cell, so the round is lost. The block is no longer in newBlock and not
  // yet in a cell, where ClearBoard would find it, so it has to be destroyed here.
  if (!cell) {
    block->isLive = false;
    block->Destroy();
    DieGame();
    co_return;
  }
  // The cell is taken before the drop animation, so the board data already holds the block while
  // it is still moving.
  cell->block = block;
  block->x = cell->x;
  block->y = cell->y;
  firedBlockRow_ = cell->y;
  eng::TweenPtr drop = eng::tween::Move(block, cell->position, kDropMove);
  drop->SetEase(eng::Ease::InQuad);
  co_await drop;
  // The block can vanish during the drop, for instance when a test round clears the board. Nothing
  // is left to merge then.
  if (!ref) co_return;

  if (eng::Node* hit = SpawnBoardEffect(TemplatePool::EFFECT_BLOCK_COLLISION, block->position)) Tint(hit, block->FaceColor());
  PlaySfx("Block");
  block->AnimCollision();
  co_await coStartMerge(cell);
  // A stage round keeps no saved game: the counters its merges raised are saved here, once a block.
  eng::Prefs().Flush();

  // A merge chain slows the game: the combo count less one comes off the speed, which stays at 1
  // or more. A speed of 40 with combo 4 becomes 37.
  if (combo > 1) speed = std::max(Saturating::Add(speed, 1 - combo), 1);
  // The fired block may have been absorbed: it then took the row of the block it merged into.
  firedRow = ref ? ref->y : firedBlockRow_;
  // The mission clock can end the round while the merge is still running. DieGame has then done
  // its work, and no further block may appear.
  if (GetGameState() == GameState::Die) co_return;

  // The top row is tested before the mission, so a block that comes to rest there loses the round
  // even if this landing also met the goal.
  if (firedRow == Board::kRows - 1) {
    DieGame();
  } else {
    bool makeBlock = true;
    if (isTutorial) {
      ++tutorialStep;
      OnTutorialLanding();
      // Level 1 holds back the next block on its fifth landing: the onClose of the last overlay,
      // set in OnTutorialLanding, decides between a win and another block.
      if (levelData.level == 1 && tutorialStep == 5) makeBlock = false;
    } else if (CheckWin()) {
      WinGame();
      makeBlock = false;
    }
    if (makeBlock) {
      StartTask(coMakeNewBlock());
      touchEnable = true;
    }
  }
  // Skipped after a win, because RefreshNeon would replace the ceremony animation on the map.
  if (GetGameState() == GameState::Playing) RefreshNeon();
}

// Matches the warnings to the highest landing row. Up to row 3 the dead line is at rest, row 4
// plays its first stage, and row 5 or more plays the second together with the map's warning neon.
void StageGameScene::RefreshNeon() {
  RebuildTopBlockCells();
  const int highest = HighestLandingRow();
  PlayDeadLine(highest > 4 ? "Dead Line 2" : highest > 3 ? "Dead Line" : "New State");
  PlayState(animMap, highest > 4 ? "Stage Neon Warning" : "Stage Neon Open");
}

// --- merging ---

bool StageGameScene::IsTargetBlock(const Block* block) const {
  if (!block) return false;
  // A ref whose block is gone yields null and cannot match, as a null argument has already been
  // turned away.
  return std::any_of(targetBlocks.begin(), targetBlocks.end(), [block](const eng::NodeRef<Block>& r) { return r.Get() == block; });
}

// Takes a target off the mission: out of the list, marker destroyed, effect shown for effectLife
// seconds. Entries whose block no longer exists go too and count as removed, so with a targetCount
// of 5 and 3 entries left the panel shows 2/5.
void StageGameScene::RemoveTarget(Block* block, Cell* at, float effectLife) {
  targetBlocks.erase(std::remove_if(targetBlocks.begin(), targetBlocks.end(),
                                    [block](const eng::NodeRef<Block>& r) { return !r.Get() || r.Get() == block; }),
                     targetBlocks.end());
  if (eng::Node* marker = block->effect.Get()) marker->Destroy();
  block->effect = {};
  if (eng::Node* fx = SpawnOptional(TemplatePool::EFFECT_REMOVE_TARGET_BLOCK, blockParent, at->position)) {
    fx->Invoke(effectLife, [fx] { fx->Destroy(); });
  }
  RefreshCounter(static_cast<int>(MissionType::RemoveTarget) - 2,
                 levelData.targetCount - static_cast<int>(targetBlocks.size()), true);
}

// Effects are optional artwork: a missing parent or template gives null and the round goes on, so
// callers test the result before using it.
eng::Node* StageGameScene::SpawnOptional(const std::string& slot, eng::Node* parent, eng::Vec2 local) {
  TemplatePool* pool = TemplatePool::Instance();
  if (!parent || !pool->Has(slot)) return nullptr;
  eng::Node* made = pool->Instantiate(slot, parent);
  if (made) made->position = local;
  return made;
}

// The mission's share in a merge, for the partner block. In a KeepNumber round CheckWin puts its
// marker into `effect`, so a marked partner gets the effect for a lost block. A target block
// counts as removed.
void StageGameScene::OnMergePartner(Cell* from, Block* partner) {
  const MissionType mission = levelData.mission;
  if (mission == MissionType::KeepNumber && partner->effect.Get()) {
    SpawnOptional(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK_DESTROY, blockParent, from->position);
  }
  if (mission == MissionType::RemoveTarget && IsTargetBlock(partner)) RemoveTarget(partner, from, 1.5f);
}

void StageGameScene::OnMergeCentre(Cell* cell, Block* centre, int number) {
  const MissionType mission = levelData.mission;
  if (mission == MissionType::RemoveTarget && IsTargetBlock(centre)) RemoveTarget(centre, cell, 0.6666667f);
  // Only an exact match scores: with a targetNumber of 64, a merge reported with 128 adds nothing.
  if (mission != MissionType::MakeNumber || number != levelData.targetNumber) return;
  // Raised at once, so the CheckWin after this landing already sees it. The task below only brings
  // the display up to date.
  ++makeNumberCount;
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine's frame. Captures would live in the temporary lambda, which is gone once the task
  // first suspends and this statement ends.
  StartTask([](StageGameScene* s, eng::NodeRef<Block> ref, int made, eng::Vec2 madeAt) -> eng::Task {
    co_await eng::Wait(0.2f);
    // Where the block stands by then (it may have settled, or merged on).
    const Block* b = ref.Get();
    const eng::Vec2 at = b && b->isLive ? b->position : madeAt;
    eng::Node* copy = s->SpawnOptional(TemplatePool::EFFECT_MAKE_NUMBER, s->blockParent, at);
    const int index = static_cast<int>(MissionType::MakeNumber) - 2;
    if (!copy) {
      s->RefreshCounter(index, made, true);
      co_return;
    }
    if (auto* face = dynamic_cast<eng::ui::Image*>(copy->FindPath("Block Mom/Block"))) face->SetSprite(BlockSprite(s->levelData.targetNumber));
    // The copy outlasts its flight: about 0.17 s of waiting and 0.67 s of flying are over before
    // the 1.3 s run out.
    copy->Invoke(1.3f, [copy] { copy->Destroy(); });
    co_await eng::Wait(0.16666667f);
    eng::Node* picture = s->imgMissionNumber[index];
    if (picture) {
      eng::TweenPtr fly = eng::tween::MoveWorld(copy, picture->WorldPosition(), 0.6666667f);
      fly->SetEase(eng::Ease::InBack);
      co_await fly;
    }
    // Shows the count as it stands on arrival, not `made`: if a second block was made during the
    // first flight, the first arrival already shows 2.
    s->RefreshCounter(index, s->makeNumberCount, true);
  }(this, eng::NodeRef<Block>(centre), makeNumberCount, cell->position));
}

void StageGameScene::OnScoreChanged() {
  if (levelData.mission == MissionType::Score && txtScore) {
    // Counts up from the number on display, which may still trail the score when merges follow
    // each other quickly.
    LumAnimation::Instance()->AnimateNumberUGUI(txtScore, LumAnimation::ShownValue(txtScore), score, 0.1f, 0);
  }
}

// --- items ---

void StageGameScene::RemoveBlock(Cell* cell) {
  Block* b = cell ? cell->block : nullptr;
  // An empty cell is ignored. Mission targets are not looked at here; the rockets and coRevive
  // pass over such blocks before they call.
  if (!b) return;
  if (eng::Node* fx = SpawnBoardEffect(TemplatePool::EFFECT_BLOCK_DESTROY, b->position)) Tint(fx, b->FaceColor());
  if (b->HasCoin()) OnDiscoverPiggyCoin();
  cell->block = nullptr;
  b->isLive = false;
  b->Destroy();
}

void StageGameScene::ShowBlockedHammer(Cell* cell) {
  if (eng::Node* fx = SpawnOptional(TemplatePool::EFFECT_HAMMER_BLOCKED, blockParent, cell->position)) {
    fx->Invoke(1.0f, [fx] { fx->Destroy(); });
  }
}

eng::Task StageGameScene::coPerformHammer(Cell* cell) {
  // In a RemoveTarget round a target has to go by merging. The hammer only shows the blocked
  // effect and returns before the stock is charged, so a refused hit costs nothing.
  if (levelData.mission == MissionType::RemoveTarget && IsTargetBlock(cell->block)) {
    ShowBlockedHammer(cell);
    co_return;
  }
  GameData* data = GameData::Instance();
  data->SetHammer(Saturating::Add(data->Hammer(), -1));
  data->SetConsumeHammer(Saturating::Add(data->ConsumeHammer(), 1));
  RefreshItemCount();
  RemoveBlock(cell);
  SpawnBoardEffect(TemplatePool::EFFECT_HAMMER, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::Hammer);
}

eng::Task StageGameScene::coPerformRocketH(Cell* cell) {
  if (levelData.mission == MissionType::RemoveTarget && IsTargetBlock(cell->block)) {
    ShowBlockedHammer(cell);
    co_return;
  }
  GameData* data = GameData::Instance();
  data->SetRocketH(Saturating::Add(data->RocketH(), -1));
  RefreshItemCount();
  for (int x = 0; x < Board::kLanes; ++x) {
    Cell* c = GetCell(x, cell->y);
    // Tapping a target is refused above, but targets elsewhere in the row do not stop the rocket:
    // it clears the blocks around them and leaves them standing.
    if (c && c->block && c->block->isLive && !IsTargetBlock(c->block)) RemoveBlock(c);
  }
  SpawnBoardEffect(TemplatePool::EFFECT_ROCKET_H, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::RocketH);
}

eng::Task StageGameScene::coPerformRocketV(Cell* cell) {
  if (levelData.mission == MissionType::RemoveTarget && IsTargetBlock(cell->block)) {
    ShowBlockedHammer(cell);
    co_return;
  }
  GameData* data = GameData::Instance();
  data->SetRocketV(Saturating::Add(data->RocketV(), -1));
  RefreshItemCount();
  for (int y = 0; y < Board::kRows; ++y) {
    Cell* c = GetCell(cell->x, y);
    // The same rule as in coPerformRocketH, applied to the lane of the tapped cell.
    if (c && c->block && c->block->isLive && !IsTargetBlock(c->block)) RemoveBlock(c);
  }
  SpawnBoardEffect(TemplatePool::EFFECT_ROCKET_V, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::RocketV);
}

// Lets the board settle after an item: gaps close, blocks merge, and the warnings and mission
// display follow. The item mode ends only when its stock is used up and no popup is open;
// otherwise the player can go on using it.
eng::Task StageGameScene::coAfterItem(Cell* cell, ItemType type) {
  co_await eng::Wait(0.75);
  // A result from TryZip means that blocks are on the move, so the merge waits until they have
  // settled.
  if (!TryZip().empty()) co_await eng::Wait(kSettleWait);
  co_await coStartMerge(cell);
  RebuildTopBlockCells();
  RefreshNeon();  // the item may have lowered the highest lane
  CheckWin();  // refreshes the mission display; the win is declared after the next landing
  const GameState mode = type == ItemType::Hammer ? GameState::Hammer : type == ItemType::RocketH ? GameState::RocketH : GameState::RocketV;
  if (LumPopup::GetPopupCount() == 0 && ItemStock(type) <= 0) {
    SetGameState(GameState::Pause);
    ShowTapToPlay();
    ShowItemPanel(mode, false);
  }
  Analytics::LogEvent(type == ItemType::Hammer ? "UseItem_Hammer" : type == ItemType::RocketH ? "UseItem_RocketH" : "UseItem_RocketV");
}

// --- tap to play, help, preview ---

void StageGameScene::ShowTapToPlay() {
  if (tapToPlay) tapToPlay->SetActive(true);
  if (missionOutline) missionOutline->SetActive(true);
  // The mission stays visible and usable above the overlay.
  if (topNeon && tapToPlay && topNeon->Parent() == tapToPlay->Parent() && topNeon->SiblingIndex() < tapToPlay->SiblingIndex()) {
    // Remembered for OnClickResume. A second call finds topNeon already above the overlay and
    // skips this block, so the stored index is not overwritten.
    topNeonIndex_ = topNeon->SiblingIndex();
    // With topNeon at 2 and the overlay at 5, topNeon moves to 5 and the overlay slips down to 4.
    topNeon->SetSiblingIndex(tapToPlay->SiblingIndex());
  }
}

void StageGameScene::OnClickResume() {
  if (tapToPlay) tapToPlay->SetActive(false);
  if (missionOutline) missionOutline->SetActive(false);
  if (topNeon && tapToPlay && topNeon->Parent() == tapToPlay->Parent() && topNeon->SiblingIndex() > tapToPlay->SiblingIndex()) {
    topNeon->SetSiblingIndex(topNeonIndex_);
  }
  // Only a real pause goes through OnResumeFromPause. A round that is won or lost stays so, and
  // any other state just changes to Playing.
  if (GetGameState() != GameState::Pause) {
    if (GetGameState() == GameState::Win || GetGameState() == GameState::Die) return;
    touchEnable = true;
    SetGameState(GameState::Playing);
  } else {
    SetGameState(GameState::Playing);
    OnResumeFromPause();
  }
}

void StageGameScene::OnClickHelp() {
  if (GetGameState() == GameState::Win || GetGameState() == GameState::Die) return;
  // An item mode ends with its hint: the round resumes from tap-to-play in plain play.
  if (ItemStateActive()) ShowItemPanel(GetGameState(), false);
  SetGameState(GameState::Pause);
  auto* help = LumPopup::Create<LumPopup>(TemplatePool::POPUP_STAGE_HELP, uiPopup);
  eng::NodeRef<StageGameScene> self(this);
  // Runs when the help closes, or at once if it could not be made, so the round is not left paused
  // without a way on. If the state has changed meanwhile, tap-to-play stays hidden.
  auto closed = [self] {
    StageGameScene* s = self.Get();
    if (s && s->GetGameState() == GameState::Pause) s->ShowTapToPlay();
  };
  if (help) {
    help->onClose = closed;
  } else {
    closed();
  }
}

void StageGameScene::OnClickBuyPreviewInGame() {
  // The purchase below only happens while playing; the tutorial's gift must not outlive it.
  if (levelData.level == 11 && isTutorial && GetGameState() == GameState::Playing) {
    GameData* data = GameData::Instance();
    // The guide hands the player the price first, and the purchase in the base class can then be
    // paid from it.
    data->AddCoin(kPreviewPrice);
    if (LumPopup* popup = tutorialPopup.Get()) {
      tutorialPopup = {};
      popup->Close();
    }
  }
  BaseGameScene::OnClickBuyPreviewInGame();
}

void StageGameScene::OnClickLevelEditor() {
  if (isTutorial) EndTutorial();
  SetGameState(GameState::Pause);
  // SetupMission replaces the timer only for a Score level. If the next test round has another
  // mission, an old timer would run on and could end that round.
  if (timerTask_) StopTask(timerTask_);
  timerTask_ = 0;
  if (LumPopup* editor = levelEditor.Get()) editor->SetActive(true);
}

// Starts a round from the editor's record. `model` is a copy, so the round can use up its numbers
// without touching the editor's own. SetLevelData has to come before coStartGame, which builds the
// board from it.
void StageGameScene::StartTestLevel(LevelModel model) {
  ClearBoard();
  for (eng::Node* p : {missionScore, missionMakeNumber, missionRemoveTarget, missionKeepNumber, missionFillCell}) {
    if (p) p->SetActive(false);
  }
  SetLevelData(std::move(model));
  StartTask(coStartGame());
  if (btnEditor) btnEditor->SetActive(true);
  // The title moves right of the editor button.
  if (btnEditor && txtStage) txtStage->position.x = btnEditor->position.x + btnEditor->size.x * 0.5f + 10 + txtStage->size.x * 0.5f;
  RefreshStageTitle();
  TintBackground();
}

// --- tutorials ---

void StageGameScene::ShowTutorialOverlay(const std::string& list, size_t index, std::function<void()> onClose) {
  TemplatePool* pool = TemplatePool::Instance();
  LumPopup* overlay = nullptr;
  if (uiPopup && pool->ListSize(list) > index) {
    if (eng::Node* made = pool->InstantiateAt(list, index, uiPopup)) {
      overlay = made->FindComponent<LumPopup>();
      // A node without a LumPopup could not be closed, so it is removed and treated as missing.
      if (!overlay) made->Destroy();
    }
  }
  if (!overlay) {
    eng::LogError("StageGameScene: tutorial overlay " + list + " " + std::to_string(index) + " is missing");
    // A missing overlay counts as closed at once. Guides end through onClose, so without this call
    // the round would stay in tutorial mode with its blocks held still.
    if (onClose) onClose();
    return;
  }
  tutorialPopup = eng::NodeRef<LumPopup>(overlay);
  overlay->onClose = std::move(onClose);
}

// Drops onClose before closing, so breaking off a guide does not run its follow-up, which on level
// 1 could win the round or make another block.
void StageGameScene::EndTutorial() {
  isTutorial = false;
  if (LumPopup* overlay = tutorialPopup.Get()) {
    tutorialPopup = {};
    overlay->onClose = nullptr;
    overlay->Close();
  }
}

// Starts the guide on the levels that have one, in test rounds too. The list of levels has to
// agree with HasBuiltInTutorial.
void StageGameScene::StartTutorial() {
  tutorialStep = 0;
  eng::NodeRef<StageGameScene> self(this);
  switch (levelData.level) {
    case 1:
      isTutorial = true;
      ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_1, 0, nullptr);
      break;
    case 5:
      isTutorial = true;
      ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_3, 0, nullptr);
      break;
    case 9:
      isTutorial = true;
      ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_4, 0, nullptr);
      break;
    case 13:
      isTutorial = true;
      ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_2, 0, nullptr);
      break;
    case 17:
      isTutorial = true;
      // On level 17 this overlay is the whole guide, so closing it ends the tutorial. Levels 1, 5,
      // 9 and 13 continue in OnTutorialLanding.
      ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_5, 0, [self] {
        if (StageGameScene* s = self.Get()) s->isTutorial = false;
      });
      break;
    case 11: {
      if (isPreviewEnabled) break;
      isTutorial = true;
      // Reads 0 because the guide pays the price, see OnClickBuyPreviewInGame. `done` puts the
      // real price back when the popup closes or could not be made.
      if (txtPreviewPrice) txtPreviewPrice->SetText("0");
      auto* popup = LumPopup::Create<LumPopup>(TemplatePool::POPUP_TUTORIAL_PREVIEW_ITEM, uiPopup);
      auto done = [self] {
        StageGameScene* s = self.Get();
        if (!s) return;
        s->isTutorial = false;
        if (s->txtPreviewPrice) s->txtPreviewPrice->SetText(std::to_string(kPreviewPrice));
      };
      if (popup) {
        tutorialPopup = eng::NodeRef<LumPopup>(popup);
        popup->onClose = done;
      } else {
        done();
      }
      break;
    }
    default:
      break;
  }
}

// Tells before StartTutorial has run whether the round will be guided. coMakeNewBlock asks this
// for the first block, so that it carries no piggy coin.
bool StageGameScene::HasBuiltInTutorial() const {
  switch (levelData.level) {
    case 1:
    case 5:
    case 9:
    case 13:
    case 17:
      return true;
    case 11:
      return !isPreviewEnabled;
    default:
      return false;
  }
}

// Shows the overlay that follows a landing. tutorialStep is already raised, so the first landing
// shows overlay 1, overlay 0 having come from StartTutorial. The last overlay ends the guide: step
// 5 on level 1, step 2 on level 5, step 1 on levels 9 and 13.
void StageGameScene::OnTutorialLanding() {
  const int s = tutorialStep;
  eng::NodeRef<StageGameScene> self(this);
  auto end = [self] {
    if (StageGameScene* me = self.Get()) me->isTutorial = false;
  };
  switch (levelData.level) {
    case 1:
      if (s == 5) {
        ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_1, 5, [self] {
          StageGameScene* me = self.Get();
          if (!me) return;
          // Cleared before another block is made, since the fall loop holds blocks still while the
          // flag is set.
          me->isTutorial = false;
          if (me->CheckWin()) {
            me->WinGame();
          } else {
            // The guided taps did not complete the mission: the round plays on without the guide.
            me->StartTask(me->coMakeNewBlock());
            me->touchEnable = true;
          }
        });
      } else if (s < 5) {
        ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_1, static_cast<size_t>(s), nullptr);
      }
      break;
    case 5:
      if (s <= 2) ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_3, static_cast<size_t>(s), s == 2 ? std::function<void()>(end) : nullptr);
      break;
    case 9:
      if (s <= 1) ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_4, static_cast<size_t>(s), s == 1 ? std::function<void()>(end) : nullptr);
      break;
    case 13:
      if (s <= 1) ShowTutorialOverlay(TemplatePool::POPUP_TUTORIAL_2, static_cast<size_t>(s), s == 1 ? std::function<void()>(end) : nullptr);
      break;
    default:
      break;
  }
}

// --- missions ---

std::string StageGameScene::TimerText(float secondsLeft) {
  // Gives minutes, seconds and smaller hundredths: 75.5 becomes 01:15 and .50. Negative time reads
  // as zero, and the cap below keeps the value within int, as casting a larger float would be
  // undefined.
  const float left = std::max(0.0f, secondsLeft);
  const int whole = static_cast<int>(std::min(left, 3.0e6f));
  int hundredths = static_cast<int>(std::lround(std::fmod(left * 100.0f, 100.0f)));
  // Rounding can reach 100: 12.996 s leaves 99.6 hundredths, which rounds up. The clamp shows 99
  // and keeps the field at two digits.
  hundredths = std::clamp(hundredths, 0, 99);
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d .<Size=20>%02d</Size>", whole / 60, whole % 60, hundredths);
  return text;
}

// Tells whether the mission is met. For KeepNumber and FillCell it also updates markers and
// counter, so a call is worthwhile even when the result is not used. An Undefined mission cannot
// be won.
bool StageGameScene::CheckWin() {
  switch (levelData.mission) {
    case MissionType::Score:
      return score >= levelData.targetNumber;
    case MissionType::MakeNumber:
      return makeNumberCount >= levelData.targetCount;
    case MissionType::RemoveTarget:
      // A target whose block no longer exists counts as removed, however it went.
      targetBlocks.erase(std::remove_if(targetBlocks.begin(), targetBlocks.end(), [](const eng::NodeRef<Block>& r) { return !r.Get(); }),
                         targetBlocks.end());
      return targetBlocks.empty();
    case MissionType::KeepNumber: {
      // The kept blocks are gathered afresh from the board each time. A block that has reached
      // targetNumber gets a marker, and one that has merged on to another number loses it with an
      // effect.
      std::vector<eng::NodeRef<Block>> kept;
      for (Cell& c : cells) {
        Block* b = c.block;
        if (!b) continue;
        if (b->Number() == levelData.targetNumber) {
          kept.emplace_back(b);
          if (!b->effect.Get() && TemplatePool::Instance()->Has(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK)) {
            if (eng::Node* marker = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK, b)) {
              b->effect = eng::NodeRef<eng::Node>(marker);
            }
          }
        } else if (eng::Node* marker = b->effect.Get()) {
          marker->Destroy();
          b->effect = {};
          SpawnOptional(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK_DESTROY, blockParent, c.position);
        }
      }
      // Compared by number only: if one kept block is lost while another is made, the counter text
      // is still right and does not punch.
      if (kept.size() != keepCompletedBlocks.size()) {
        RefreshCounter(static_cast<int>(MissionType::KeepNumber) - 2, static_cast<int>(kept.size()), true);
      }
      keepCompletedBlocks = std::move(kept);
      return static_cast<int>(keepCompletedBlocks.size()) >= levelData.targetCount;
    }
    case MissionType::FillCell: {
      int count = 0;
      for (Cell* c : targetCells) {
        // A cell counts only while a block of exactly targetNumber lies in it. When that block
        // merges on or is removed, the cell is open again and loses its effect.
        const bool counts = c->block && c->block->Number() == levelData.targetNumber;
        if (counts) {
          ++count;
          if (!c->effect.Get()) {
            if (eng::Node* fill = SpawnOptional(TemplatePool::EFFECT_FILL_TARGET_CELL, blockParent, c->position)) {
              fill->SetSiblingIndex(0);
              c->effect = eng::NodeRef<eng::Node>(fill);
            }
          }
        } else if (eng::Node* fill = c->effect.Get()) {
          fill->Destroy();
          c->effect = {};
        }
      }
      RefreshCounter(static_cast<int>(MissionType::FillCell) - 2, count, true);
      return count >= levelData.targetCount;
    }
    case MissionType::Undefined:
      break;
  }
  return false;
}

// Reads the progress without changing markers, lists or labels, unlike CheckWin. For RemoveTarget
// it passes over expired refs instead of erasing them: a targetCount of 4 with one target left
// gives 3.
int StageGameScene::MissionProgress() const {
  switch (levelData.mission) {
    case MissionType::Score: return score;
    case MissionType::MakeNumber: return makeNumberCount;
    case MissionType::RemoveTarget: {
      int left = 0;
      for (const auto& r : targetBlocks) left += r.Get() ? 1 : 0;
      return levelData.targetCount - left;
    }
    case MissionType::KeepNumber: {
      int n = 0;
      for (const Cell& c : cells) n += c.block && c.block->Number() == levelData.targetNumber ? 1 : 0;
      return n;
    }
    case MissionType::FillCell: {
      int n = 0;
      for (const Cell* c : targetCells) n += c->block && c->block->Number() == levelData.targetNumber ? 1 : 0;
      return n;
    }
    case MissionType::Undefined: break;
  }
  return 0;
}

// Counts a Score round down, and only in plain play: pauses, item modes and guides cost no time.
// At zero the task keeps idling instead of ending, because a revive refills missionTimeLeft and
// the same task then carries on.
eng::Task StageGameScene::coMissionTimer() {
  while (true) {
    co_await eng::NextFrame();
    if (GetGameState() != GameState::Playing || isTutorial) continue;
    missionTimeLeft -= eng::Engine::Get().DeltaTime();
    if (missionTimeLeft <= 0) {
      missionTimeLeft = 0;
      if (txtMissionTimer) txtMissionTimer->SetText(TimerText(0));
      DieGame();
      continue;
    }
    const int s = static_cast<int>(missionTimeLeft);
    const struct { int at; int level; const char* state; } warnings[] = {
        {60, 1, "Clock Action 1"}, {40, 2, "Clock Action 2"}, {20, 3, "Clock Action 3"}};
    for (const auto& w : warnings) {
      // The whole second stays the same for many frames, 40 from 40.9 down to 40.0, so
      // missionTimerLevel remembers which warning has started and keeps it from restarting each
      // frame.
      if (s == w.at && missionTimerLevel != w.level) {
        missionTimerLevel = w.level;
        PlayState(animMissionTimer, w.state);
      }
    }
    if (txtMissionTimer) txtMissionTimer->SetText(TimerText(missionTimeLeft));
  }
}

// --- win and loss ---

void StageGameScene::DieGame() {
  // The clock and a landing can both report the loss, so only the first call counts, and a round
  // already won can no longer be lost.
  if (GetGameState() == GameState::Die || GetGameState() == GameState::Win) return;
  if (LumPopup* tutorial = piggyBankTutorialPopup.Get(); tutorial && !tutorial->IsClosed()) {
    // Dropped first, so closing the popup early does not run its follow-up in a round that is
    // over.
    tutorial->onClose = nullptr;
    tutorial->Close();
    eng::Prefs().DeleteKey(Define::PIGGY_BANK_TUTORIAL);
  }
  if (PiggyBank* piggy = Piggy()) piggy->StopTimer();
  SetGameState(GameState::Die);
  touchEnable = false;
  isBlockFalldown = false;
  if (gameOver) gameOver->SetActive(true);
  PlaySfx("Fail");
  // An editor round ends without a revive or fail popup and, through PlayLog, without a report.
  const bool editing = GameData::Instance()->isEditing;
  eng::LogInfo("Stage " + std::to_string(levelData.level) + " lost");
  // coMissionTimer sets exactly 0 on a timeout, so the float comparison is reliable. A Score round
  // lost to a full lane still has time left and goes straight to the revive popup.
  if (levelData.mission == MissionType::Score && missionTimeLeft == 0.0f) {
    auto* timeOut = LumPopup::Create<LumPopup>(TemplatePool::POPUP_STAGE_TIME_OUT, uiPopup);
    eng::NodeRef<StageGameScene> self(this);
    auto next = [self, editing] {
      if (StageGameScene* s = self.Get(); s && !editing) s->ShowRevivePopup();
    };
    if (timeOut) {
      timeOut->onClose = next;
    } else {
      next();
    }
  } else if (!editing) {
    ShowRevivePopup();
  }
  PlayLog(false);
}

void StageGameScene::ShowRevivePopup() {
  // The offer stands while continueCount is 3 or less. Beyond that the loss is final and the fail
  // popup takes its place.
  if (continueCount > 3) {
    if (auto* fail = LumPopup::Create<StageResultPopup>(TemplatePool::POPUP_STAGE_FAIL, uiPopup)) fail->SetResult(false);
    return;
  }
  if (auto* revive = LumPopup::Create<DiePopup>(TemplatePool::POPUP_STAGE_REVIVE, uiPopup)) {
    revive->SetScore(score);
    revive->SetContinueCount(continueCount);
  }
}

void StageGameScene::OnRevive() {
  if (GetGameState() != GameState::Die) return;
  ++continueCount;
  OnCoinValueChanged();
  if (gameOver) gameOver->SetActive(false);
  PlayDeadLine("New State");
  StartTask(coRevive());
}

// Makes room to play on: clears the top of the board, closes gaps, refills the clock, lowers the
// speed and brings a new block. The round then waits at tap-to-play, so nothing falls before the
// player is ready.
eng::Task StageGameScene::coRevive() {
  co_await eng::Wait(0.5);
  // The top three rows, which are 5, 4 and 3 on a board of six. Target blocks stay, as they have
  // to be merged away.
  for (int y = Board::kRows - 1; y >= Board::kRows - 3; --y) {
    for (int x = 0; x < Board::kLanes; ++x) {
      Cell* c = GetCell(x, y);
      if (c && c->block && c->block->isLive && !IsTargetBlock(c->block)) RemoveBlock(c);
    }
  }
  if (levelData.mission == MissionType::Score) {
    // Replaces whatever time was left, also when the round was lost to a full lane.
    missionTimeLeft = kReviveTime;
    if (txtMissionTimer) txtMissionTimer->SetText(TimerText(missionTimeLeft));
  }
  TryZip();
  speed = std::max(kStartSpeed, speed - 30);
  touchEnable = true;
  SetGameState(GameState::Pause);
  ShowTapToPlay();
  // After a timeout a block still hangs above the lane. coMakeNewBlock would overwrite the pointer
  // and leave the old node on screen, so it goes first.
  if (newBlock) {
    newBlock->isLive = false;
    newBlock->Destroy();
    newBlock = nullptr;
  }
  StartTask(coMakeNewBlock());
  PlaySfx("Destroy Block");
  RefreshNeon();
}

int StageGameScene::TumblingBlocks() const { return tumble_ ? tumble_->BodyCount() : 0; }

// Ends the round as won. Progress and coins are settled straight away, and the ceremony and popups
// only follow. Setting the Win state early makes a second call return at once.
void StageGameScene::WinGame() {
  if (GetGameState() == GameState::Win) return;
  if (LumPopup* tutorial = piggyBankTutorialPopup.Get(); tutorial && !tutorial->IsClosed()) {
    tutorial->onClose = nullptr;
    tutorial->Close();
    eng::Prefs().DeleteKey(Define::PIGGY_BANK_TUTORIAL);
  }
  if (PiggyBank* piggy = Piggy()) piggy->StopTimer();
  SetGameState(GameState::Win);
  touchEnable = false;
  isBlockFalldown = false;

  GameData* data = GameData::Instance();
  // Only the player's current stage moves progress on: at stage 12, winning level 5 again leaves
  // it at 12.
  if (!data->isEditing && data->playingLevel == data->Stage()) data->SetStage(Saturating::Add(data->Stage(), 1));
  PlayState(animMap, "Stage Neon Ceremony");
  PlaySfx("Best", 0.75f);
  if (coinParent) coinParent->SetActive(true);

  std::vector<eng::NodeRef<Block>> blocks;
  std::vector<eng::Vec2> from;
  for (int i = static_cast<int>(cells.size()) - 1; i >= 0; --i) {
    Block* b = cells[static_cast<size_t>(i)].block;
    if (!b || !b->isLive) continue;
    blocks.emplace_back(b);
    // Recorded now, because the blocks have tumbled away from these places by the time the coins
    // start there.
    from.push_back(b->WorldPosition());
  }
  winCoins_ = static_cast<int>(blocks.size());
  PlaySfx("End Destroy Block 2", 3.6f);
  // Timed to the ceremony: a 2.6 s wait, 1 s of tumbling, 0.5 s at rest and 1.3 s of flight bring
  // the first coin to the icon after 5.4 s. Change these together with the delay passed to
  // OnCoinValueChanged.
  PlaySfx("Many Coins", 5.4f);
  // Paid now, so leaving during the ceremony keeps the coins.
  data->AddCoin(winCoins_);
  OnCoinValueChanged(5.4f);
  eng::LogInfo("Stage " + std::to_string(levelData.level) + " won with " + std::to_string(winCoins_) + " blocks left");
  StartTask(coWinCeremony(std::move(blocks), std::move(from)));

  auto* win = LumPopup::Create<LumPopup>(TemplatePool::POPUP_STAGE_WIN, uiPopup);
  eng::NodeRef<StageGameScene> self(this);
  auto next = [self] {
    StageGameScene* s = self.Get();
    if (!s || GameData::Instance()->isEditing) return;
    if (auto* result = LumPopup::Create<StageResultPopup>(TemplatePool::POPUP_STAGE_RESULT, s->uiPopup)) result->SetResult(true);
  };
  if (win) {
    win->onClose = next;
  } else {
    next();
  }
  PlayLog(true);
}

// Lets the remaining blocks tumble off the board, then sends a coin from each old place to the
// coin icon. Both vectors are taken by value, so they live in the coroutine's frame across the
// waits.
eng::Task StageGameScene::coWinCeremony(std::vector<eng::NodeRef<Block>> blocks, std::vector<eng::Vec2> from) {
  co_await eng::Wait(2.6f);
  tumble_ = std::make_unique<TumbleWorld>();
  for (const auto& ref : blocks) {
    Block* b = ref.Get();
    if (!b) continue;
    // The cell lets go of the block before the physics moves it, so board code no longer finds it
    // there.
    if (Cell* c = CellOf(b)) c->block = nullptr;
    b->isLive = false;
    tumble_->AddBody(b, Block::kSize, 3.0f, {eng::Rng().Range(-3.0f, 3.0f), 5.0f}, {0, -110});
  }
  // The tumbled blocks have left the screen by the time the coins land.
  for (const auto& ref : blocks) {
    if (Block* b = ref.Get()) b->Invoke(4.0f, [b] { b->Destroy(); });
  }
  co_await eng::Wait(1.0f);
  TemplatePool* pool = TemplatePool::Instance();
  for (size_t k = 0; k < from.size(); ++k) {
    eng::Node* layer = uiParent;
    if (!layer || !pool->Has(TemplatePool::EFFECT_COIN_FLY_WIN)) break;
    const eng::Vec2 at = from[k];
    eng::NodeRef<StageGameScene> self(this);
    // Coins leave 0.015 s apart: the twentieth (k = 19) starts 0.285 s after the first.
    Invoke(0.015f * static_cast<float>(k), [self, at] {
      StageGameScene* s = self.Get();
      if (!s || !s->uiParent) return;
      eng::Node* coin = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_COIN_FLY_WIN, s->uiParent);
      if (!coin) return;
      coin->SetWorldPosition(at);
      // The scene or the coin may disappear between two steps of this chain, so each step looks
      // both up again through their refs.
      eng::NodeRef<eng::Node> coinRef(coin);
      coin->Invoke(0.5f, [self, coinRef] {
        StageGameScene* me = self.Get();
        eng::Node* c = coinRef.Get();
        if (!me || !c || !me->iconCoin) return;
        eng::tween::MoveWorld(c, me->iconCoin->WorldPosition(), 1.3f)->SetEase(eng::Ease::InBack).OnComplete([self, coinRef] {
          StageGameScene* m = self.Get();
          eng::Node* done = coinRef.Get();
          if (m && m->iconCoin && m->uiParent && TemplatePool::Instance()->Has(TemplatePool::EFFECT_COIN_FLY_SPARK)) {
            if (eng::Node* spark = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_COIN_FLY_SPARK, m->uiParent)) {
              spark->SetWorldPosition(m->iconCoin->WorldPosition());
            }
          }
          if (done) done->Destroy();
        });
      });
    });
  }
}

// Reports the outcome of a round. Without a connection the report is dropped, not kept for later.
// A round that is lost, revived and then won reports twice, the second time with a higher
// continueCount.
void StageGameScene::PlayLog(bool isWin) {
  if (GameData::Instance()->isEditing || !eng::Device().reachable) return;
  const int stage = GameData::Instance()->playingLevel;
  if (playLogSender) {
    playLogSender(stage, continueCount, isWin);
    return;
  }
  NetworkManager::Instance()->SendPlayLog(stage, continueCount, isWin);
}
