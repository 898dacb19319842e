/*
 * Runs an endless game from scene start to death and revive. It either restores a saved board or
 * opens the start popup, then repeats one cycle: coMakeNewBlock puts a block above the selected
 * lane, coFalldownBlock lowers it, and coFireBlock lands it, waits for the merges and asks for the
 * next block or ends the game. These coroutines meet through newBlock, selectedLane,
 * isBlockFalldown and the game state, so the order in which those change matters. Items and popups
 * interrupt the cycle by changing the state, and play mostly resumes through tap-to-play.
 */
#include "play_field/SoloGameScene.h"

#include <algorithm>
#include <cstdlib>

#include "engine/animator.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/BottomUI.h"
#include "play_field/DiePopup.h"
#include "play_field/EffectManager.h"
#include "play_field/EndlessFlow.h"
#include "play_field/FailPopup.h"
#include "play_field/RecordPopup.h"
#include "play_field/SharePopup.h"
#include "play_field/StartPopup.h"
#include "play_field/TopScorePopup.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "player/PiggyBank.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "shell/Indicator.h"
#include "shell/LumAnimation.h"
#include "shell/LumMisc.h"
#include "shell/LumPopup.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"

namespace {
constexpr int kRewardCoin = 100;


void PlaySfx(const std::string& name, float delay = 0) { SFXManager::Instance()->PlayEffect(name, delay); }

}  // namespace

SoloGameScene::SoloGameScene() : BaseGameScene("SoloGameScene") {}

// --- lifecycle ---

void SoloGameScene::OnCreated() {
  BaseGameScene::OnCreated();
  // The cells must exist before Start runs, since restoring a game places blocks into them.
  BuildCells();
  GameData* data = GameData::Instance();
  if (txtCoin) txtCoin->SetText(std::to_string(data->Coin()));
  SetTopScoreText(data->TopScore());
  if (txtRank && data->Rank() > 0) txtRank->SetText("#" + LumMisc::ToOrdinal(data->Rank()));
  Analytics::SetScreen("Game");
}

void SoloGameScene::OnEnable() {
  BaseGameScene::OnEnable();
  // Both handlers capture this, so OnDisable has to remove them by the ids kept here; otherwise an
  // event could reach a scene that is switched off or gone.
  reviveId_ = DiePopup::onRevive.Subscribe([this] { OnRevive(); });
  rankId_ = NetworkManager::OnRankChanged.Subscribe([this] { OnRankChanged(); });
}

void SoloGameScene::OnDisable() {
  DiePopup::onRevive.Unsubscribe(reviveId_);
  reviveId_ = 0;
  NetworkManager::OnRankChanged.Unsubscribe(rankId_);
  rankId_ = 0;
  BaseGameScene::OnDisable();
}

void SoloGameScene::Start() { StartTask(coSceneStart()); }

void SoloGameScene::Update(float dt) {
  BaseGameScene::Update(dt);
  if (!laneGuide) return;
  // The guide needs a visible live block, running play and a landing cell in the selected lane. A
  // block hidden during the 512 animation therefore shows no guide.
  const bool show = newBlock && newBlock->isLive && newBlock->ActiveSelf() && GetGameState() == GameState::Playing &&
                    selectedLane >= 0 && selectedLane < static_cast<int>(topBlockCells.size()) &&
                    topBlockCells[static_cast<size_t>(selectedLane)];
  laneGuide->SetActive(show);
  if (!show) return;
  const Cell* landing = topBlockCells[static_cast<size_t>(selectedLane)];
  const float bottom = landing->position.y - 63.0f;
  // The lower bound keeps the height from turning negative when the block is below the guide's
  // foot. With a landing cell at y 100 and the block at 500, the guide runs from 37 to 500: 463
  // high and centred at 268.5.
  const float top = std::max(bottom, newBlock->position.y);
  laneGuide->size = {126.0f, top - bottom};
  laneGuide->SetWorldPosition(BlockLayerToWorld({landing->position.x, (bottom + top) * 0.5f}));
}

eng::Task SoloGameScene::coSceneStart() {
  co_await eng::NextFrame();
  GameData* data = GameData::Instance();
  std::optional<PlayModel> saved = LoadStatus();
  // A record written at death is not live, so a lost game is never resumed; a requested restart
  // also discards a live one.
  if (saved && !data->isRestart && saved->isLive) {
    RestoreStatus(*saved);
    // True marks a restored game: the block is dealt without saving, because the stored record
    // already describes this board.
    StartTask(coMakeNewBlock(true));
    RefreshDeadLine();  // a restored board may already stand high
    isStatusLoaded = true;
    if (touchBlock) touchBlock->SetActive(true);
    // touchBlock covers the scene for kStartDelay, and only then does the player get something to
    // tap.
    Invoke(kStartDelay, [this] {
      if (touchBlock) touchBlock->SetActive(false);
      ShowTapToPlay();
    });
  } else {
    isStatusLoaded = false;
    // The old record goes before the start popup opens, so leaving the scene from there cannot
    // bring the discarded game back.
    DeleteStatus();
    if (touchBlock) touchBlock->SetActive(true);
    Invoke(kStartDelay, [this] {
      if (touchBlock) touchBlock->SetActive(false);
      OpenStartPopup();
    });
  }

  if (isStatusLoaded && isPreviewEnabled) {
    // With the preview on, the fall loop is not even started until the preview animation has had
    // its time.
    isBlockFalldown = false;
    PlayGameUI("Preview Appear");
    Invoke(kPreviewHold, [this] {
      isBlockFalldown = true;
      GameData::Instance()->isRestart = false;
      fallTask_ = StartTask(coFalldownBlock());
    });
  } else {
    if (isStatusLoaded) {
      ShowPreviewOffer(true);
      PlayGameUI("GAME UI Restart");
    } else {
      PlayGameUI(data->isRestart ? "GAME UI Restart" : "GAME UI Start");
    }
    // Cleared only after the choice of board and of the opening animation have both read it.
    data->isRestart = false;
    // For a new game the loop just idles at first, since it skips every tick until BeginPlay sets
    // the state to Playing.
    fallTask_ = StartTask(coFalldownBlock());
  }
}

void SoloGameScene::OnStartOptions(bool start512, bool preview) {
  isStart512Enabled = start512;
  isPreviewEnabled = preview;
  // A number other than 0 makes coStartGame skip its random draw, so the first block is the 512.
  if (start512) nextBlockNumber = 512;
}

eng::Task SoloGameScene::coStartGame() {
  GameData* data = GameData::Instance();
  // Counters are reset and the play is counted only for a fresh game that has not begun; a
  // restored game keeps its values.
  if (!isStatusLoaded && GetGameState() == GameState::None) {
    data->SetPlayCount(Saturating::Add(data->PlayCount(), 1));
    score = 0;
    speed = kStartSpeed;
    selectedLane = 2;
    maxNumber = 2;
    RefreshSpeedLevel();
    if (nextBlockNumber == 0) nextBlockNumber = 1 << eng::Rng().Range(1, 6);
    // Waiting here means play begins only once the first block is in place and its start delay has
    // passed.
    co_await coMakeNewBlock(false);
  }
  if (!isPreviewEnabled) {
    ShowPreviewOffer(true);
  } else {
    ShowPreviewOffer(false);
    // Dealing the first block has just switched falling on, so it is switched off again until the
    // preview animation has been shown.
    isBlockFalldown = false;
    PlayGameUI("Preview Appear");
    Invoke(kPreviewHold, [this] { isBlockFalldown = true; });
  }
  // The play count was raised above, so 1 means the player's very first game. FireBlock closes the
  // hint with the first block fired.
  if (!isStatusLoaded && data->PlayCount() == 1 && TemplatePool::Instance()->Has(TemplatePool::POPUP_FINGER_CLICK)) {
    tutorialFingerPopup = LumPopup::Create<LumPopup>(TemplatePool::POPUP_FINGER_CLICK, uiPopup);
  }
  BeginPlay();
}

void SoloGameScene::BeginPlay() {
  touchEnable = true;
  SetGameState(GameState::Playing);
}

// --- new blocks ---

Block* SoloGameScene::CreateBlock(eng::Vec2 local) {
  if (!blockParent) return nullptr;
  eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::GAME_BLOCK, blockParent);
  Block* block = made ? made->FindComponent<Block>() : nullptr;
  if (!block) {
    // Without the template the game still runs on a bare block (logged by the pool).
    block = blockParent->Add<Block>();
  }
  block->position = local;
  return block;
}

void SoloGameScene::MakeNextNumber() {
  // The cap on the exponent grows with the best number of this game: 5 (32) below 1024, 6 (64)
  // from 1024 and 7 (128) from 2048.
  const int maxPower = maxNumber < 1024 ? 5 : maxNumber < 2048 ? 6 : 7;
  nextBlockNumber = 1 << eng::Rng().Range(1, maxPower + 1);
}

// Deals the block whose number was drawn earlier and draws the one after it. isLoadStatus
// suppresses the save at the end.
eng::Task SoloGameScene::coMakeNewBlock(bool isLoadStatus) {
  // Rows count from 0 to kRows - 1, so row kRows lies just above the board. A lane marker, where
  // there is one, overrides this position.
  Block* block = CreateBlock(Board::CellPosition(selectedLane, Board::kRows));
  if (!block) co_return;
  if (selectedLane >= 0 && selectedLane < static_cast<int>(lanes.size()) && lanes[static_cast<size_t>(selectedLane)]) {
    block->SetWorldPosition(lanes[static_cast<size_t>(selectedLane)]->WorldPosition());
  }
  // Published before the first wait, so a revive can find and remove the block even while this
  // coroutine is still pausing.
  newBlock = block;
  eng::NodeRef<Block> ref(block);

  if (isStart512Enabled) {
    // Cleared at once, so the 512 entrance plays for a single block.
    isStart512Enabled = false;
    PlayGameUI("512 Appear");
    block->SetActive(false);
    co_await eng::Wait(k512Hold);
    // The block may have been destroyed during the wait; the reference tells, where the plain
    // pointer would dangle.
    if (!ref) co_return;
    block->SetActive(true);
  }

  block->SetNumber(nextBlockNumber);
  // The new block drops in from a little smaller; only its Body scales, so moves are untouched.
  if (block->body) {
    block->body->scale = {0.6f, 0.6f};
    eng::tween::Scale(block->body, {1, 1}, 0.16f)->SetEase(eng::Ease::OutBack);
  }
  // Must follow SetNumber: the block takes the number drawn last time, and the preview then shows
  // the one still to come.
  MakeNextNumber();
  if (isPreviewEnabled) RefreshPreviewBlock();

  RebuildTopBlockCells();

  // At most one block with a piggy coin is placed at a time. The random draw comes last, so it is
  // made only when a coin is allowed at all.
  if (PlacesPiggyCoins() && !hasPiggyCoinBlock && PiggyIntervalLeft() <= 0 && eng::Rng().Range(0, 100) < Define::PIGGY_BANK_COIN_CHANCE) {
    block->AddCoin();
    hasPiggyCoinBlock = true;
  }

  // Each block dealt adds 1 to the speed, up to the limit.
  speed = std::min(Define::BLOCK_SPEED_LIMIT, Saturating::Add(speed, 1));
  RefreshSpeedLevel();

  co_await eng::Wait(kNewBlockDelay);
  isBlockFalldown = true;
  // Saved after the block is dealt, so the record carries its number as the next one and a resumed
  // game deals it again.
  if (!isLoadStatus) SaveStatus();
}

void SoloGameScene::RefreshSpeedLevel() {
  if (speed % 10 == 0) PaintSpeedLevel();
}

void SoloGameScene::PaintSpeedLevel() {
  for (size_t i = 0; i < speedLevels.size(); ++i) {
    // Mark i is lit while i is below speed / 10: at speed 34 marks 0, 1 and 2 are lit.
    if (speedLevels[i]) speedLevels[i]->color = static_cast<int>(i) < speed / 10 ? kSpeedLit : kSpeedDim;
  }
}

// --- falling and firing ---

eng::Task SoloGameScene::coFalldownBlock() {
  while (true) {
    co_await eng::Wait(kFallTick);
    if (GetGameState() != GameState::Playing || !isBlockFalldown || (isFrozen && FreezeHoldsFall())) continue;
    if (!newBlock || !newBlock->isLive) continue;
    if (selectedLane < 0 || selectedLane >= static_cast<int>(topBlockCells.size())) continue;
    const Cell* landing = topBlockCells[static_cast<size_t>(selectedLane)];
    if (!landing) continue;
    const float d = newBlock->position.y - landing->position.y;
    // The distance can be negative, for example after a change to a lane with a higher stack.
    // Deeper than kOvershootLimit below the landing cell the game is lost; a smaller overshoot
    // falls through to the next test and still lands.
    if (d < -kOvershootLimit) {
      isBlockFalldown = false;
      DieGame();
    } else if (d <= kLandingTolerance) {
      FireBlock();
    } else {
      // Divided as float so that slow speeds keep their fraction: speed 10 moves 0.5 per tick,
      // speed 30 moves 1.5.
      newBlock->position.y -= speed / 20.0f;
    }
  }
}

void SoloGameScene::FireBlock() {
  if (LumPopup* finger = tutorialFingerPopup.Get()) {
    finger->Close();
    tutorialFingerPopup = {};
  }
  // coFireBlock clears newBlock before it first waits, so a second call during the same drop does
  // nothing.
  if (newBlock && newBlock->isLive) StartTask(coFireBlock());
}

eng::Task SoloGameScene::coFireBlock() {
  touchEnable = false;
  isBlockFalldown = false;
  combo = 0;
  Block* block = newBlock;
  // Taken away before any wait: the fall loop, the lane guide and a further FireBlock then no
  // longer see this block.
  newBlock = nullptr;
  eng::NodeRef<Block> ref(block);
  firedBlock_ = ref;
  firing_ = true;

  eng::Node* marker = selectedLane >= 0 && selectedLane < static_cast<int>(lanes.size())
                          ? lanes[static_cast<size_t>(selectedLane)]
                          : nullptr;
  if (lineParent && marker && TemplatePool::Instance()->Has(TemplatePool::EFFECT_OUTLINE)) {
    if (eng::Node* outline = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_OUTLINE, lineParent)) {
      outline->position = marker->position - eng::Vec2{0, 68};
      Tint(outline, block->FaceColor());
    }
  }

  Cell* cell = GetTopBlockCell(selectedLane);
  if (!cell) {
    // The lane is full to the top: nowhere to land.
    firing_ = false;
    block->isLive = false;
    block->Destroy();
    DieGame();
    co_return;
  }
  // The cell is claimed before the drop animation, so the board already counts it as occupied
  // while the block is still moving.
  cell->block = block;
  block->x = cell->x;
  block->y = cell->y;
  // Remembered because the block itself may not outlast the merges; the row test further down then
  // falls back on it.
  firedBlockRow_ = cell->y;
  eng::TweenPtr drop = eng::tween::Move(block, cell->position, kDropMove);
  drop->SetEase(eng::Ease::InQuad);
  co_await drop;
  if (!ref) co_return;

  if (eng::Node* hit = SpawnBoardEffect(TemplatePool::EFFECT_BLOCK_COLLISION, block->position)) Tint(hit, block->FaceColor());
  PlaySfx("Block");
  block->AnimCollision();
  OnBlockLanded();
  co_await coStartMerge(cell);

  // A chain slows the game down: a combo of 4 takes 3 off, so 50 becomes 47, and the speed never
  // drops below 1.
  if (combo > 1) speed = std::max(Saturating::Add(speed, 1 - combo), 1);
  RefreshSpeedLevel();

  const int row = ref ? ref->y : firedBlockRow_;
  firing_ = false;
  // The game ended while the chain ran (a round's clock): no new block, no touch.
  if (GetGameState() == GameState::Die) co_return;
  // Tested after the merges, so a block that landed in the top row can still save the game by
  // merging down.
  if (row == Board::kRows - 1) {
    DieGame();
  } else {
    StartTask(coMakeNewBlock(false));
    touchEnable = true;
  }
  if (GetGameState() == GameState::Playing) RefreshDeadLine();
}

void SoloGameScene::RefreshDeadLine() {
  RebuildTopBlockCells();
  const int highest = HighestLandingRow();
  PlayDeadLine(highest > 4 ? "Dead Line 2" : highest > 3 ? "Dead Line" : "New State");
}

// --- merging ---

void SoloGameScene::OnScoreChanged() { AnimateScore(); }

// Reacts only to a number above the game's best so far. From 1024 on it also opens the share
// popup, so reaching the same number again brings no second reward.
void SoloGameScene::OnMerged(Cell*, int number) {
  if (number <= maxNumber) return;
  maxNumber = number;
  if (number < 1024) return;
  const GameState before = GetGameState();
  // Merges can also follow an item, and an item mode must survive the popup, so only plain play is
  // paused.
  if (before == GameState::Playing) SetGameState(GameState::Pause);
  LumPopup* share = OpenSharePopup(maxNumber);
  if (!share) {
    SetGameState(before);  // nothing to look at: play on
  } else if (GetGameState() == GameState::Pause) {
    eng::NodeRef<SoloGameScene> self(this);
    // Set only when this merge paused the game. In an item mode the popup closes without
    // tap-to-play and coAfterItem settles how the mode ends.
    share->onClose = [self] {
      if (SoloGameScene* s = self.Get()) s->ShowTapToPlay();
    };
  }
}

void SoloGameScene::AnimateScore() {
  LumAnimation* counter = LumAnimation::Instance();
  // Counts on from the value on screen, so a merge during a running count does not make the number
  // jump.
  if (txtScore) counter->AnimateNumberUGUI(txtScore, LumAnimation::ShownValue(txtScore), score, 0.1f, 0);
  if (txtTopScore && score > GameData::Instance()->TopScore()) {
    counter->AnimateNumberUGUI(txtTopScore, LumAnimation::ShownValue(txtTopScore), score, 0.1f, 0);
  }
}

void SoloGameScene::SetTopScoreText(int value) {
  if (txtTopScore) txtTopScore->SetText(std::to_string(value));
}

// --- items ---

void SoloGameScene::RemoveBlock(Cell* cell) {
  Block* b = cell ? cell->block : nullptr;
  if (!b) return;
  if (eng::Node* fx = SpawnBoardEffect(TemplatePool::EFFECT_BLOCK_DESTROY, b->position)) Tint(fx, b->FaceColor());
  if (b->HasCoin()) OnDiscoverPiggyCoin();
  // The cell is emptied and the block marked dead before it is destroyed, so no board code picks
  // it up again. The effect and the coin above need the block and come first.
  cell->block = nullptr;
  b->isLive = false;
  b->Destroy();
}

void SoloGameScene::RemoveBlocks(const std::vector<Cell*>& list) {
  for (Cell* c : list) {
    // Missing and empty cells are skipped, so callers can pass whole rows or lanes unchecked.
    if (c && c->block && c->block->isLive) RemoveBlock(c);
  }
}

eng::Task SoloGameScene::coPerformHammer(Cell* cell) {
  GameData* data = GameData::Instance();
  // The unit is spent before the block goes, so the stock is already right when coAfterItem
  // decides whether the mode goes on.
  data->SetHammer(Saturating::Add(data->Hammer(), -1));
  data->SetConsumeHammer(Saturating::Add(data->ConsumeHammer(), 1));
  RefreshItemCount();
  // Only the block is removed; the cell stays valid and serves as the starting point for the
  // merges that follow.
  RemoveBlock(cell);
  SpawnBoardEffect(TemplatePool::EFFECT_HAMMER, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::Hammer);
}

eng::Task SoloGameScene::coPerformRocketH(Cell* cell) {
  GameData* data = GameData::Instance();
  data->SetRocketH(Saturating::Add(data->RocketH(), -1));
  RefreshItemCount();
  std::vector<Cell*> row;
  // The whole row of the tapped cell goes, whatever it holds.
  for (int x = 0; x < Board::kLanes; ++x) row.push_back(GetCell(x, cell->y));
  RemoveBlocks(row);
  SpawnBoardEffect(TemplatePool::EFFECT_ROCKET_H, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::RocketH);
}

eng::Task SoloGameScene::coPerformRocketV(Cell* cell) {
  GameData* data = GameData::Instance();
  data->SetRocketV(Saturating::Add(data->RocketV(), -1));
  RefreshItemCount();
  std::vector<Cell*> lane;
  // The whole lane of the tapped cell goes, from the bottom row to the top.
  for (int y = 0; y < Board::kRows; ++y) lane.push_back(GetCell(cell->x, y));
  RemoveBlocks(lane);
  SpawnBoardEffect(TemplatePool::EFFECT_ROCKET_V, cell->position);
  PlaySfx("Destroy Block");
  SFXManager::Instance()->Vibrate();
  co_await coAfterItem(cell, ItemType::RocketV);
}

eng::Task SoloGameScene::coAfterItem(Cell* cell, ItemType type) {
  co_await eng::Wait(0.75);
  // Blocks left hanging close up first, and if TryZip reports any, they get time to settle before
  // merging looks at the board.
  if (!TryZip().empty()) co_await eng::Wait(kSettleWait);
  co_await coStartMerge(cell);
  RebuildTopBlockCells();
  RefreshDeadLine();  // the item may have lowered (or emptied) the highest lane
  const GameState mode = type == ItemType::Hammer ? GameState::Hammer : type == ItemType::RocketH ? GameState::RocketH : GameState::RocketV;
  // While units are left the mode stays on, so the player can use the next one straight away.
  if (LumPopup::GetPopupCount() == 0 && ItemStock(type) <= 0) {
    SetGameState(GameState::Pause);
    ShowTapToPlay();
    ShowItemPanel(mode, false);
  } else if (ItemStock(type) <= 0) {
    // The merges opened a popup (the share popup of a new high number) after the last unit: the
    // mode ends once it has closed, or taps would find neither a unit nor a way out.
    StartTask(coEndEmptyItemMode(mode, type));
  }
  Analytics::LogEvent(type == ItemType::Hammer ? "UseItem_Hammer" : type == ItemType::RocketH ? "UseItem_RocketH" : "UseItem_RocketV");
}

eng::Task SoloGameScene::coEndEmptyItemMode(GameState mode, ItemType type) {
  co_await eng::WaitUntil([] { return LumPopup::GetPopupCount() == 0; });
  // By now the player may have left the mode or gained new units; in either case there is nothing
  // to end.
  if (GetGameState() != mode || ItemStock(type) > 0) co_return;
  SetGameState(GameState::Pause);
  ShowTapToPlay();
  ShowItemPanel(mode, false);
}

void SoloGameScene::EndItemMode() {
  // The panel to close is chosen by the current state, so this must run before a caller changes
  // that state.
  if (ItemStateActive()) ShowItemPanel(GetGameState(), false);
}

// --- tap to play and the scene's buttons ---

void SoloGameScene::ShowTapToPlay() {
  if (tapToPlay) tapToPlay->SetActive(true);
}

void SoloGameScene::OnClickResume() {
  if (tapToPlay) tapToPlay->SetActive(false);
  // Any state but Pause means play starts from here, as after a restore, so touch is switched on
  // too. After a pause OnResumeFromPause takes over instead.
  if (GetGameState() != GameState::Pause) {
    touchEnable = true;
    SetGameState(GameState::Playing);
  } else {
    SetGameState(GameState::Playing);
    OnResumeFromPause();
  }
}

void SoloGameScene::OnClickRewardCoin() {
  if (GetGameState() != GameState::Playing) return;
  SetGameState(GameState::Pause);
  Indicator::Instance()->Show(true);
  // Runs whether or not the video pays, so the paused game always gets its way back through
  // tap-to-play.
  Invoke(1.0f, [this] {
    Indicator::Instance()->Hide();
    ShowTapToPlay();
  });
  eng::NodeRef<SoloGameScene> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self] {
        SoloGameScene* s = self.Get();
        if (!s) return;
        if (s->btnRewardCoin) {
          // A paid reward hides the button for 60 seconds; a video without a reward leaves it
          // available.
          s->btnRewardCoin->SetActive(false);
          s->Invoke(60.0f, [self] {
            if (SoloGameScene* again = self.Get(); again && again->btnRewardCoin) again->btnRewardCoin->SetActive(true);
          });
        }
        GameData* data = GameData::Instance();
        // Credited before the animation, so the counter runs up to the new total.
        data->AddCoin(kRewardCoin);
        if (s->txtCoin) LumAnimation::Instance()->AnimateNumberUGUI(s->txtCoin, LumAnimation::ShownValue(s->txtCoin), data->Coin(), 0.1f, 1.0f);
        eng::Node* from = s->iconRewardCoin ? s->iconRewardCoin : s->btnRewardCoin;
        if (from && s->iconCoin && s->uiParent) {
          EffectManager::ShowCoinBurst(s->uiParent, s->iconCoin, from->WorldPosition(), 10, 0.2f);
        }
        PlaySfx("Many Coins", 1.0f);
        Analytics::LogEvent("Reward_GameCoin");
      },
      [] { Indicator::Instance()->Hide(); }, "Game_Coin");
}

void SoloGameScene::OnClickRank() {
  // Has to come before the pause, because the item mode is recognised by the game state.
  EndItemMode();
  SetGameState(GameState::Pause);
  PauseBehind(LumPopup::Create<LumPopup>(TemplatePool::POPUP_RANK, uiPopup));
}

void SoloGameScene::OnClickRecord() {
  // An item mode ends with its hint: the game resumes from tap-to-play in plain play.
  EndItemMode();
  SetGameState(GameState::Pause);
  PauseBehind(LumPopup::Create<RecordPopup>(TemplatePool::POPUP_RECORD, uiPopup));
}

void SoloGameScene::PauseBehind(LumPopup* popup) {
  // The game waits behind the popup and resumes through tap-to-play once it closes.
  if (!popup) {
    ShowTapToPlay();
    return;
  }
  eng::NodeRef<SoloGameScene> self(this);
  popup->onClose = [self] {
    if (SoloGameScene* s = self.Get()) s->ShowTapToPlay();
  };
}

void SoloGameScene::OnRankChanged() {
  const int rank = GameData::Instance()->Rank();
  if (txtRank) txtRank->SetText("#" + LumMisc::ToOrdinal(rank));
}

// --- saving ---

PlayModel SoloGameScene::MakeStatus() const {
  PlayModel model;
  model.isLive = GetGameState() != GameState::Die;
  model.cells.reserve(cells.size());
  for (const Cell& c : cells) {
    // Only occupied cells are written, so a restore treats every cell not listed as empty.
    if (!c.block) continue;
    CellModel cm;
    cm.x = c.x;
    cm.y = c.y;
    cm.blockNumber = c.block->Number();
    cm.hasCoin = c.block->HasCoin();
    cm.cellType = CellType::None;
    model.cells.push_back(cm);
  }
  // The falling block is not in a cell, so its number is stored as the next one. With an 8 falling
  // and a 32 to follow, 8 is saved and the number after it is drawn anew on restore.
  model.nextBlock = newBlock ? newBlock->Number() : nextBlockNumber;
  model.score = score;
  model.maxNumber = maxNumber;
  model.speed = speed;
  model.selectedLane = selectedLane;
  model.isPreviewEnabled = isPreviewEnabled;
  model.continueCount = continueCount;
  return model;
}

void SoloGameScene::SaveStatus() {
  // Written after nearly every block: the commit runs beside the game, not in its frame.
  eng::Prefs().SetStringInBackground(Define::GAME_STATUS, MakeStatus().ToJsonText());
}

std::optional<PlayModel> SoloGameScene::LoadStatus() {
  const std::string text = eng::Prefs().GetString(Define::GAME_STATUS);
  // No record and a record that Parse rejects both give no value, and coSceneStart then begins a
  // new game.
  if (text.empty()) return std::nullopt;
  return PlayModel::Parse(text);
}

void SoloGameScene::DeleteStatus() { eng::Prefs().DeleteKey(Define::GAME_STATUS); }

void SoloGameScene::RestoreStatus(const PlayModel& model) {
  nextBlockNumber = std::max(model.nextBlock, 2);
  score = model.score;
  maxNumber = model.maxNumber;
  speed = model.speed;
  selectedLane = std::clamp(model.selectedLane, 0, Board::kLanes - 1);
  isPreviewEnabled = model.isPreviewEnabled;
  continueCount = model.continueCount;
  if (txtScore) LumAnimation::Instance()->AnimateNumberUGUI(txtScore, LumAnimation::ShownValue(txtScore), score, 0.1f, 0);
  // The best label follows a score above the stored top score during play (the top score itself
  // is stored at the game's end), so a restored game shows that score there from the start.
  SetTopScoreText(std::max(GameData::Instance()->TopScore(), score));
  // Painted directly, since RefreshSpeedLevel acts only on multiples of ten and a restored speed
  // of 37 would leave the marks as they were.
  PaintSpeedLevel();
  for (const CellModel& cm : model.cells) {
    Cell* cell = GetCell(cm.x, cm.y);
    // An entry that is off the board, has no positive number or meets an occupied cell is skipped,
    // and the rest is still restored.
    if (!cell || cm.blockNumber <= 0 || cell->block) continue;
    Block* block = CreateBlock(cell->position);
    if (!block) continue;
    block->SetNumber(cm.blockNumber);
    block->x = cell->x;
    block->y = cell->y;
    cell->block = block;
    if (cm.hasCoin) {
      block->AddCoin();
      // Without this a second coin block could be dealt while the restored one is still on the
      // board.
      hasPiggyCoinBlock = true;
    }
  }
}

// --- death and revive ---

void SoloGameScene::DieGame() {
  // A piggy tutorial still open is shown again next time; a running piggy offer ends as if its
  // time had run out.
  if (LumPopup* tutorial = piggyBankTutorialPopup.Get(); tutorial && !tutorial->IsClosed()) {
    // Dropped first, so closing the tutorial here does not run the follow-up meant for a player
    // who closes it.
    tutorial->onClose = nullptr;
    tutorial->Close();
    eng::Prefs().DeleteKey(Define::PIGGY_BANK_TUTORIAL);
  }
  if (auto* bar = dynamic_cast<BottomUI*>(bottomUI); bar && bar->piggyBank) bar->piggyBank->StopTimer();

  // Must precede SaveStatus, which derives isLive from this state; the stored record then no
  // longer counts as a game to resume.
  SetGameState(GameState::Die);
  touchEnable = false;
  isBlockFalldown = false;
  SaveStatus();  // not live any more
  GameData* data = GameData::Instance();
  bool newTopScore = false;
  if (score > data->TopScore()) {
    data->SetTopScore(score);
    newTopScore = true;
  } else {
    PlaySfx("Fail");
  }
  // The server's best is tracked apart from the local one, so a score above it is sent even when
  // the local record stands.
  if (score > eng::Prefs().GetInt(Define::SERVER_TOP_SCORE, 0)) NetworkManager::Instance()->PostBestScore(score);
  eng::LogInfo("Game over with score " + std::to_string(score));
  // The popups open only after the capture, so the picture shows the lost board without them.
  StartTask(coTakeScreenshot([this, newTopScore] { ShowDeathPopups(newTopScore); }));
}

eng::Task SoloGameScene::coTakeScreenshot(std::function<void()> continuation) {
  co_await eng::EndOfFrame();
  // The board as it was lost, for the result popup; without a renderer or a capture the old
  // picture stays and only this one is lost.
  eng::Image picture = EndlessFlow::CaptureArea(screenshotArea);
  if (picture.width > 0 && picture.height > 0) EndlessFlow::SaveScreenshot(picture);
  co_await eng::NextFrame();
  co_await eng::EndOfFrame();
  if (continuation) continuation();
}

void SoloGameScene::ShowDeathPopups(bool newTopScore) {
  if (gameOver) gameOver->SetActive(true);
  // Without a new record, or if the popup cannot be made, the revive step follows at once;
  // otherwise it waits for this popup to close.
  TopScorePopup* top = newTopScore ? LumPopup::Create<TopScorePopup>(TemplatePool::POPUP_TOP_SCORE, uiPopup) : nullptr;
  if (!top) {
    ShowRevivePopup();
    return;
  }
  top->SetCoinIcon(iconCoin);
  // The top-score reward is offered once per visit of the scene, even across revives.
  if (isTopScoreRewarded) top->SetAsNonReward();
  eng::NodeRef<SoloGameScene> self(this);
  top->onClose = [self] {
    if (SoloGameScene* s = self.Get()) {
      s->OnCoinValueChanged();
      s->ShowRevivePopup();
    }
  };
  // Set after the check above, so the first record popup still offers its reward and later ones do
  // not.
  isTopScoreRewarded = true;
}

void SoloGameScene::ShowRevivePopup() {
  // With 0 to 3 revives used another is offered, so a game allows four and the fifth death is
  // final.
  if (continueCount > 3) {
    if (auto* fail = LumPopup::Create<FailPopup>(TemplatePool::POPUP_FAIL, uiPopup)) fail->SetScore(score);
    return;
  }
  if (auto* revive = LumPopup::Create<DiePopup>(TemplatePool::POPUP_REVIVE, uiPopup)) {
    revive->SetScore(score);
    revive->SetContinueCount(continueCount);
  }
}

void SoloGameScene::OnRevive() {
  continueCount = Saturating::Add(continueCount, 1);
  OnCoinValueChanged();
  if (gameOver) gameOver->SetActive(false);
  // The warning is cleared at once, although the blocks that caused it are removed only half a
  // second later in coRevive.
  PlayDeadLine("New State");
  StartTask(coRevive());
}

eng::Task SoloGameScene::coRevive() {
  co_await eng::Wait(0.5);
  if (newBlock) {
    // A block still falling when the game was lost would be left behind by the new one.
    newBlock->isLive = false;
    newBlock->Destroy();
    newBlock = nullptr;
  }
  std::vector<Cell*> top;
  // Takes the three highest rows, kRows - 1 down to kRows - 3, in every lane.
  for (int y = Board::kRows - 1; y >= Board::kRows - 3; --y) {
    for (int x = 0; x < Board::kLanes; ++x) top.push_back(GetCell(x, y));
  }
  RemoveBlocks(top);
  TryZip();
  // Speed 75 becomes 45, and the result is never below kStartSpeed.
  speed = std::max(kStartSpeed, Saturating::Add(speed, -30));
  // The drop of 30 passes multiples of ten: the whole bar follows the lower speed.
  PaintSpeedLevel();
  touchEnable = true;
  // Leaving Die before the next block is dealt matters: the save at the end of coMakeNewBlock then
  // marks the game as live again.
  SetGameState(GameState::Pause);
  ShowTapToPlay();
  StartTask(coMakeNewBlock(false));
  PlaySfx("Destroy Block");
}

// --- popups of the flow ---

void SoloGameScene::OpenStartPopup() {
  auto* start = LumPopup::Create<StartPopup>(TemplatePool::POPUP_START, uiPopup);
  if (!start) {
    // Without the start popup a plain new game begins at once.
    OnStartOptions(false, isPreviewEnabled);
    StartTask(coStartGame());
    return;
  }
  eng::NodeRef<SoloGameScene> self(this);
  // Only stores the choices. The game itself starts when the popup closes, so the options have to
  // arrive before onClose runs.
  start->onStart = [self](bool start512, bool preview) {
    if (SoloGameScene* s = self.Get()) s->OnStartOptions(start512, preview);
  };
  start->onClose = [self] {
    if (SoloGameScene* s = self.Get()) s->OnStartPopupClosed();
  };
}

void SoloGameScene::OnStartPopupClosed() { StartTask(coStartGame()); }

LumPopup* SoloGameScene::OpenSharePopup(int number) {
  auto* share = LumPopup::Create<SharePopup>(TemplatePool::POPUP_SHARE, uiPopup);
  // OnMerged takes null as a sign to restore the earlier state and play on.
  if (!share) return nullptr;
  share->SetMaxNumber(number);
  share->SetCoinObject(txtCoin, iconCoin);
  return share;
}
