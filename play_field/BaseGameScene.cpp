/*
 * Runs the part of a round that game scenes share: lane touches become selections, shots or item
 * targets, gameState_ decides which input counts, and merges are resolved on the board. Handlers
 * are subscribed in OnEnable and dropped in OnDisable. Flows that interrupt play set Pause first
 * and usually hand back through ShowTapToPlay. Popup and video callbacks that touch the scene hold
 * a NodeRef, since the scene may be gone when they run. Merging is a coroutine chain: choose a
 * centre, absorb its equal neighbours, settle the blocks, and repeat until no centre is left.
 */
#include "play_field/BaseGameScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/animator.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/Block.h"
#include "play_field/BottomUI.h"
#include "play_field/EffectManager.h"
#include "play_field/EndlessFlow.h"
#include "play_field/ItemKit.h"
#include "play_field/StartPopup.h"
#include "play_field/TouchArea.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/Saturating.h"
#include "player/PiggyBank.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "shell/Indicator.h"
#include "shell/LumAnimation.h"
#include "shell/LumPopup.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"

namespace {
constexpr int kPreviewPrice = 100;
constexpr int kFreezeTicks = 150;  // 15 s in 0.1 s ticks

// Returns false when the node, its animator or the state is missing, so a caller can fall back, as
// OpenPausePanel does.
bool PlayState(eng::Node* node, const std::string& state) {
  if (!node) return false;
  eng::Animator* animator = node->GetAnimator();
  if (!animator || !animator->HasState(state)) return false;
  return animator->Play(state);
}
}  // namespace

BaseGameScene::BaseGameScene(std::string name) : eng::Node(std::move(name)) {}

BaseGameScene::~BaseGameScene() = default;

BaseGameScene* BaseGameScene::Current() {
  if (!eng::Engine::Exists()) return nullptr;
  // The scene found last time answers until it is destroyed or leaves the scene tree; the walk
  // over every node runs only after that (the console and the keyboard ask every command).
  static eng::NodeRef<BaseGameScene> cached;
  eng::Node* root = eng::Engine::Get().SceneRoot();
  if (BaseGameScene* c = cached.Get(); c && !c->IsDestroyed() && c->Root() == root) return c;
  BaseGameScene* found = nullptr;
  root->ForEachDescendant([&found](eng::Node* n) {
    // The first match wins; once it is found the remaining nodes skip the cast.
    if (!found && !n->IsDestroyed()) found = dynamic_cast<BaseGameScene*>(n);
  });
  // When nothing was found the cache holds null, so the next call walks the tree again.
  cached = eng::NodeRef<BaseGameScene>(found);
  return found;
}

void BaseGameScene::SetGameState(GameState state) {
  // Compared before gameState_ is overwritten, so only the step into Die stops the piggy offer;
  // setting Die again does not repeat it.
  const bool ended = state == GameState::Die && gameState_ != GameState::Die;
  gameState_ = state;
  OnPiggyTimerPause(state != GameState::Playing);
  if (ended) StopPiggyOffer();
}

void BaseGameScene::OnCreated() {}

void BaseGameScene::OnEnable() {
  eng::NodeRef<BaseGameScene> self(this);
  touchBeginId_ = TouchArea::OnLaneTouchBegin.Subscribe([this](int lane) { OnLaneTouchBegin(lane); });
  dragId_ = TouchArea::OnLaneDrag.Subscribe([this](int lane) { OnLaneDrag(lane); });
  fireId_ = TouchArea::OnLaneFire.Subscribe([this](int lane, const eng::PointerEvent& e) { OnLaneFire(lane, e); });
  startCoinId_ = StartPopup::onCoinValueChanged.Subscribe([this] { OnCoinValueChanged(); });
  // The bottom bar's buttons and the piggy offer.
  auto listen = [this](eng::Event& event, std::function<void()> fn) {
    // The event is stored beside its id, so OnDisable can undo the whole list without naming each
    // event again.
    barSubscriptions_.emplace_back(&event, event.Subscribe(std::move(fn)));
  };
  listen(BottomUI::onClickPause, [this] { OnClickPause(); });
  listen(BottomUI::onClickPauseClose, [this] { OnClickPauseClose(); });
  listen(BottomUI::onClickStageList, [this] { OnClickStageList(); });
  listen(BottomUI::onClickHammer, [this] { OnClickHammer(); });
  listen(BottomUI::onClickRocketH, [this] { OnClickRocketH(); });
  listen(BottomUI::onClickRocketV, [this] { OnClickRocketV(); });
  listen(BottomUI::onClickFreeze, [this] { OnClickFreeze(); });
  listen(PiggyBank::onShowAds, [this] { OnShowPiggyAds(); });
  listen(PiggyBank::onShowTutorial, [this] { OnShowPiggyTutorial(); });
  listen(PiggyBank::onSaveCoin, [this] { OnSavePiggyCoin(); });
}

// The events are static and outlive the scene. A handler left subscribed would run with a captured
// pointer to a node that is gone.
void BaseGameScene::OnDisable() {
  TouchArea::OnLaneTouchBegin.Unsubscribe(touchBeginId_);
  TouchArea::OnLaneDrag.Unsubscribe(dragId_);
  TouchArea::OnLaneFire.Unsubscribe(fireId_);
  StartPopup::onCoinValueChanged.Unsubscribe(startCoinId_);
  touchBeginId_ = dragId_ = fireId_ = startCoinId_ = 0;
  for (auto& [event, id] : barSubscriptions_) event->Unsubscribe(id);
  barSubscriptions_.clear();
}

void BaseGameScene::Update(float) {
  // Most frames have no back press: no handler is made for them.
  if (!eng::Engine::Get().BackKeyReleased()) return;
  LumPopup::HandleBackKey([this] { OnClickPause(); });
}

// Only the move to the background acts, and only on a running round; coming back changes nothing
// here.
void BaseGameScene::OnApplicationPause(bool paused) {
  if (!paused || gameState_ != GameState::Playing) return;
  // The first game's finger hint takes no taps and leaves play running: it does not count here.
  const LumPopup* finger = tutorialFingerPopup.Get();
  const auto& open = LumPopup::listPopup;
  // True for an empty list as well, so a round with no popup is paused. With another popup open
  // the state is left alone.
  const bool onlyHint = std::all_of(open.begin(), open.end(), [finger](const LumPopup* p) { return p == finger; });
  if (onlyHint) OnClickPause();
}

// --- touch ---

void BaseGameScene::OnLaneTouchBegin(int lane) {
  if (!touchEnable || gameState_ != GameState::Playing) return;
  // Each lane from the selected one to the touched one must be movable, so the block cannot jump
  // over a blocked lane: from 1 to 4, lanes 1, 2, 3 and 4 are all asked.
  const int from = std::min(selectedLane, lane), to = std::max(selectedLane, lane);
  for (int l = from; l <= to; ++l) {
    if (!CheckMovable(l)) return;
  }
  SelectLane(lane);
}

void BaseGameScene::OnLaneDrag(int lane) {
  if (!touchEnable || gameState_ != GameState::Playing) return;
  // A drag moves one lane at a time. From lane 1 a report of lane 3 is ignored here; the release
  // in OnLaneFire can still take the block there if the whole way is movable.
  if (std::abs(lane - selectedLane) == 1 && CheckMovable(lane)) SelectLane(lane);
}

void BaseGameScene::OnLaneFire(int lane, const eng::PointerEvent& pointer) {
  if (!touchEnable) return;
  // The first release that counts dismisses the finger hint, and the same release goes on to fire.
  if (LumPopup* finger = tutorialFingerPopup.Get()) {
    finger->Close();
    tutorialFingerPopup = {};
  }
  switch (gameState_) {
    case GameState::Playing: {
      const int from = std::min(selectedLane, lane), to = std::max(selectedLane, lane);
      for (int l = from; l <= to; ++l) {
        // A blocked lane on the way cancels the shot as well; the block is not fired from its old
        // lane instead.
        if (!CheckMovable(l)) return;
      }
      if (lane >= 0 && lane != selectedLane) SelectLane(lane);
      if (selectedLane >= 0) FireBlock();
      break;
    }
    case GameState::Hammer:
    case GameState::RocketH:
    case GameState::RocketV: {
      const ItemType type = gameState_ == GameState::Hammer    ? ItemType::Hammer
                            : gameState_ == GameState::RocketH ? ItemType::RocketH
                                                               : ItemType::RocketV;
      if (ItemStock(type) <= 0) return;
      // Items aim by pointer position, not by lane. The loop stops at the first live block under
      // the pointer, so one tap starts one task; a tap beside the blocks leaves the item mode on.
      for (Cell& cell : cells) {
        if (!cell.block || !cell.block->isLive || !cell.block->ScreenRect().Contains(pointer.position)) continue;
        if (type == ItemType::Hammer) StartTask(coPerformHammer(&cell));
        if (type == ItemType::RocketH) StartTask(coPerformRocketH(&cell));
        if (type == ItemType::RocketV) StartTask(coPerformRocketV(&cell));
        break;
      }
      break;
    }
    default:
      break;
  }
}

// The lane is stored even when there is no new block or no such lane to move to. Only the block's
// x follows the lane's marker; its height stays.
void BaseGameScene::SelectLane(int lane) {
  selectedLane = lane;
  if (newBlock && lane >= 0 && lane < static_cast<int>(lanes.size()) && lanes[static_cast<size_t>(lane)]) {
    const eng::Vec2 marker = lanes[static_cast<size_t>(lane)]->WorldPosition();
    const eng::Vec2 now = newBlock->WorldPosition();
    newBlock->SetWorldPosition({marker.x, now.y});
  }
}

// --- pause, shop, coins ---

void BaseGameScene::OnClickPause() {
  if (gameState_ != GameState::Playing) return;
  SetGameState(GameState::Pause);
  OpenPausePanel();
}

void BaseGameScene::OnClickPauseClose() {
  if (gameState_ != GameState::Pause) return;
  SetGameState(GameState::Pause);
  ClosePausePanel();
  if (gameState_ != GameState::Die) ShowTapToPlay();
}

void BaseGameScene::OpenPausePanel() {
  // Without a pause panel in the bottom bar the tap-to-play overlay is the pause screen.
  if (!PlayState(bottomUI, "Pause Contents On")) ShowTapToPlay();
}

void BaseGameScene::ClosePausePanel() { PlayState(bottomUI, "Pause Contents Off"); }

// Opened outside play, the shop leaves the state as it is, and closing it raises tap-to-play only
// for a paused round.
void BaseGameScene::OnClickShop() {
  if (gameState_ == GameState::Playing) SetGameState(GameState::Pause);
  eng::NodeRef<BaseGameScene> self(this);
  auto closed = [self] {
    BaseGameScene* s = self.Get();
    if (!s) return;
    if (s->gameState_ == GameState::Pause) s->ShowTapToPlay();
    s->RefreshItemCount();
    s->OnCoinValueChanged();  // purchases and coin videos in the shop changed the balance
  };
  LumPopup* shop = LumPopup::Create<LumPopup>(TemplatePool::POPUP_SHOP, uiPopup);
  if (shop) {
    shop->onClose = closed;
  } else {
    // Without a popup nothing would ever call onClose, so the handler runs at once and the round
    // does not stay in Pause.
    closed();
  }
}

void BaseGameScene::OnClickStageList() {
  if (!TemplatePool::Instance()->Has(TemplatePool::POPUP_STAGE_LIST)) {
    // Without the list the button plays the highest unlocked stage.
    GameData* data = GameData::Instance();
    data->gameMode = GameMode::Stage;
    data->isEditing = false;
    // Clamped to the existing levels: a stored stage of 0 starts level 1, and one past the end
    // starts LEVEL_MAX.
    data->playingLevel = std::clamp(data->Stage(), 1, Define::LEVEL_MAX);
    EndlessFlow::FadeScene(Define::SCENE_STAGE);
    return;
  }
  // The round waits behind the list (the player may leave for a level) and resumes through
  // tap-to-play when the list closes, as behind the shop.
  const bool wasPlaying = gameState_ == GameState::Playing;
  if (wasPlaying) SetGameState(GameState::Pause);
  LumPopup* list = LumPopup::Create<LumPopup>(TemplatePool::POPUP_STAGE_LIST, uiPopup);
  // A round that was not playing gets no close handler, so its state is left to whatever had
  // stopped it.
  if (!wasPlaying) return;
  eng::NodeRef<BaseGameScene> self(this);
  auto closed = [self] {
    BaseGameScene* s = self.Get();
    if (s && s->gameState_ == GameState::Pause) s->ShowTapToPlay();
  };
  if (list) {
    list->onClose = closed;
  } else {
    closed();
  }
}

void BaseGameScene::OnCoinValueChanged() { OnCoinValueChanged(0.0f); }

void BaseGameScene::OnCoinValueChanged(float delay) {
  if (!txtCoin) return;
  // Counts from the label's shown value to the stored balance, so callers change the balance first
  // and need not pass the old one.
  LumAnimation::Instance()->AnimateNumberUGUI(txtCoin, LumAnimation::ShownValue(txtCoin), GameData::Instance()->Coin(), 0.1f, delay);
}

// --- the next-block preview during play ---

void BaseGameScene::GrantPreviewInGame() {
  GameData* data = GameData::Instance();
  data->SetConsumePreview(Saturating::Add(data->ConsumePreview(), 1));
  isPreviewEnabled = true;
  ShowPreviewOffer(false);
  RefreshPreviewBlock();
  PlayGameUI("Preview Appear");
}

void BaseGameScene::OnClickBuyPreviewInGame() {
  if (gameState_ != GameState::Playing) return;
  GameData* data = GameData::Instance();
  // A balance of exactly 100 is enough; with 99 the shop opens instead and nothing is charged.
  if (data->Coin() < kPreviewPrice) {
    OnClickShop();
    return;
  }
  data->AddCoin(-kPreviewPrice);
  GrantPreviewInGame();
  OnCoinValueChanged();
  SFXManager::Instance()->PlayEffect("Use Item");
  Analytics::LogEvent("Coin_PreviewInGame");
  // The round stops while the preview appears, and two seconds later the overlay offers the way
  // back.
  SetGameState(GameState::Pause);
  Invoke(2.0f, [this] { ShowTapToPlay(); });
}

void BaseGameScene::OnClickRewardPreviewInGame() {
  if (gameState_ != GameState::Playing) return;
  SetGameState(GameState::Pause);
  Indicator::Instance()->Show(true);
  // This timer brings the overlay back however the video ends, so resuming does not depend on a
  // callback from the advert. The success callback adds only the preview itself.
  Invoke(1.0f, [this] {
    Indicator::Instance()->Hide();
    ShowTapToPlay();
  });
  eng::NodeRef<BaseGameScene> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self] {
        BaseGameScene* s = self.Get();
        if (!s) return;
        s->GrantPreviewInGame();
        SFXManager::Instance()->PlayEffect("Use Item");
        Analytics::LogEvent("Reward_PreviewInGame");
      },
      [] { Indicator::Instance()->Hide(); }, "Game_PreviewInGame");
}

void BaseGameScene::ShowPreviewOffer(bool visible) {
  if (coinPreviewInGame) coinPreviewInGame->SetActive(visible);
  if (adsPreviewInGame) adsPreviewInGame->SetActive(visible);
  if (previewQuestionMarkInGame) previewQuestionMarkInGame->SetActive(visible);
}

void BaseGameScene::RefreshPreviewBlock() {
  if (!previewBlock) return;
  // A next number below 2 hides the block even when the preview is on.
  if (isPreviewEnabled && nextBlockNumber >= 2) {
    previewBlock->SetActive(true);
    previewBlock->SetNumber(nextBlockNumber);
  } else {
    previewBlock->SetActive(false);
  }
}

void BaseGameScene::PlayGameUI(const std::string& state) { PlayState(animGameUI, state); }
void BaseGameScene::PlayDeadLine(const std::string& state) { PlayState(animDeadLine, state); }

// --- items ---

bool BaseGameScene::ItemStateActive() const {
  return gameState_ == GameState::Hammer || gameState_ == GameState::RocketH || gameState_ == GameState::RocketV;
}

int BaseGameScene::ItemStock(ItemType type) const {
  GameData* data = GameData::Instance();
  switch (type) {
    case ItemType::Hammer: return data->Hammer();
    case ItemType::RocketH: return data->RocketH();
    case ItemType::RocketV: return data->RocketV();
    case ItemType::Freeze: return data->Freeze();
  }
  return 0;
}

// The bar's highlight is switched through OnItemModeShown even when the scene has no panel for the
// mode.
void BaseGameScene::ShowItemPanel(GameState mode, bool visible) {
  eng::Node* panel = mode == GameState::Hammer    ? popupHammer
                     : mode == GameState::RocketH ? popupRocketH
                     : mode == GameState::RocketV ? popupRocketV
                                                  : nullptr;
  if (panel) panel->SetActive(visible);
  OnItemModeShown(mode, visible);
}

// Entering the mode spends nothing: it shows the panel and changes the state, and OnLaneFire then
// starts the hammer on the block that is tapped. The two rocket handlers work the same way.
void BaseGameScene::OnClickHammer() {
  if (gameState_ != GameState::Playing) return;
  if (ItemStock(ItemType::Hammer) <= 0) return ShowItemShop(ItemType::Hammer);
  ShowItemPanel(GameState::Hammer, true);
  SetGameState(GameState::Hammer);
}

void BaseGameScene::OnClickRocketH() {
  if (gameState_ != GameState::Playing) return;
  if (ItemStock(ItemType::RocketH) <= 0) return ShowItemShop(ItemType::RocketH);
  ShowItemPanel(GameState::RocketH, true);
  SetGameState(GameState::RocketH);
}

void BaseGameScene::OnClickRocketV() {
  if (gameState_ != GameState::Playing) return;
  if (ItemStock(ItemType::RocketV) <= 0) return ShowItemShop(ItemType::RocketV);
  ShowItemPanel(GameState::RocketV, true);
  SetGameState(GameState::RocketV);
}

void BaseGameScene::OnClickItemPopupClose() {
  // Hidden before the state changes, because gameState_ is what tells which of the three panels is
  // open.
  if (ItemStateActive()) ShowItemPanel(gameState_, false);
  SetGameState(GameState::Playing);
}

// Unlike the other items, freeze needs no target: one is taken from stock at once and the round
// stays in Playing. isFrozen refuses a second one until the clock has run out.
void BaseGameScene::OnClickFreeze() {
  if (gameState_ != GameState::Playing || isFrozen) return;
  if (ItemStock(ItemType::Freeze) <= 0) return ShowItemShop(ItemType::Freeze);
  GameData* data = GameData::Instance();
  data->SetFreeze(Saturating::Add(data->Freeze(), -1));
  RefreshItemCount();
  freezeTime = 15.0f;
  isFrozen = true;
  // Written here as well, since the task makes its first update only after 0.1 s of waiting.
  if (txtFreezeTime) txtFreezeTime->SetText(FreezeLabel(freezeTime));
  PlayState(animFreeze, "Clock Open");
  StopTask(freezeTask_);
  freezeTask_ = StartTask(coFreeze());
}

// Seconds as two digits, with the hundredths in smaller type: 12.3 becomes 1230 hundredths and
// then "12.<Size=20>30</Size>". Rounding keeps a float just under 12.3 from showing 29, and
// negative time shows as zero.
std::string BaseGameScene::FreezeLabel(float seconds) {
  const int hundredths = std::max(0, static_cast<int>(std::lround(seconds * 100.0f)));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.<Size=20>%02d</Size>", hundredths / 100, hundredths % 100);
  return buf;
}

eng::Task BaseGameScene::coFreeze() {
  // Counted in whole ticks so that 150 ticks of play end it exactly.
  int ticksLeft = kFreezeTicks;
  while (true) {
    co_await eng::Wait(0.1);
    // Ticks count only in Playing, so a pause or an item mode holds the freeze where it is; the
    // task just goes on polling.
    if (gameState_ != GameState::Playing) continue;
    --ticksLeft;
    freezeTime = ticksLeft * 0.1f;
    if (txtFreezeTime) txtFreezeTime->SetText(FreezeLabel(freezeTime));
    // 50 ticks of 0.1 s are the last five seconds.
    if (ticksLeft == 50) PlayState(animFreeze, "Clock 5Sec");
    if (ticksLeft <= 0) {
      freezeTime = 0;
      PlayState(animFreeze, "Clock Close");
      isFrozen = false;
      co_return;
    }
  }
}

void BaseGameScene::ShowItemShop(ItemType itemType) {
  SetGameState(GameState::Pause);
  eng::NodeRef<BaseGameScene> self(this);
  auto closed = [self, itemType] {
    BaseGameScene* s = self.Get();
    if (!s) return;
    s->RefreshItemCount();
    if (s->txtCoin) s->txtCoin->SetText(std::to_string(GameData::Instance()->Coin()));
    // After buying the item the player goes straight into its mode. Playing must be set first,
    // because the OnClick handlers return in any other state. The mode they set then makes the
    // Pause check below fail, so no overlay appears. Freeze is left out: its round waits behind
    // tap-to-play.
    if (itemType != ItemType::Freeze && s->ItemStock(itemType) > 0) {
      s->SetGameState(GameState::Playing);
      if (itemType == ItemType::Hammer) s->OnClickHammer();
      if (itemType == ItemType::RocketH) s->OnClickRocketH();
      if (itemType == ItemType::RocketV) s->OnClickRocketV();
    }
    if (s->gameState_ == GameState::Pause) s->ShowTapToPlay();
  };
  LumPopup* shop = LumPopup::Create<LumPopup>(TemplatePool::POPUP_SHOP, uiPopup);
  if (shop) {
    shop->onClose = closed;
  } else {
    closed();
  }
}

// --- helpers ---

eng::Vec2 BaseGameScene::BlockLayerToWorld(eng::Vec2 local) const {
  if (!blockParent) return local;
  // The world centre alone (the rectangle's size is not needed): asked every frame by the guide.
  eng::Vec2 center, scale;
  blockParent->WorldCenterAndScale(center, scale);
  // Scales the offset, then adds the layer's centre: with centre (100, 200) and scale 0.5, local
  // (40, -20) gives (120, 190).
  return center + local.Mul(scale);
}

void BaseGameScene::Tint(eng::Node* effect, eng::Color color) {
  if (!effect) return;
  effect->ForEachDescendant([color](eng::Node* n) {
    // Only nodes whose name begins with "tint" are coloured, and each image keeps its own alpha,
    // so a faded part stays faded.
    if (n->Name().rfind("tint", 0) != 0) return;
    if (auto* image = dynamic_cast<eng::ui::Image*>(n)) image->color = color.WithAlpha(image->color.a);
  });
}

void BaseGameScene::SpawnComboEffect(int combo, eng::Vec2 local) {
  if (combo < 2) return;
  // Combo 2 uses effect 0, combo 3 effect 1, and 4 or more effect 2. A shorter effect list means
  // no effect rather than a lower one.
  const size_t index = static_cast<size_t>(std::min(combo - 2, 2));
  TemplatePool* pool = TemplatePool::Instance();
  if (blockParent && pool->ListSize(TemplatePool::EFFECT_COMBOS) > index) {
    if (eng::Node* fx = pool->InstantiateAt(TemplatePool::EFFECT_COMBOS, index, blockParent)) fx->position = local;
  }
}

// Zip changes the board at once, and the tweens only let the picture catch up. The moved cells are
// returned so that the caller can tell whether there is a settling time to wait for.
std::vector<Cell*> BaseGameScene::TryZip() {
  // Board::Zip never moves a block into a fixed cell: it lands on fixed cells as on blocks.
  std::vector<Cell*> moved = Zip();
  std::vector<Cell*> animated;
  for (Cell* c : moved) {
    // A cell may be listed twice or be empty by now; each block gets a single tween.
    if (!c->block || std::find(animated.begin(), animated.end(), c) != animated.end()) continue;
    animated.push_back(c);
    Block* b = c->block;
    eng::NodeRef<Block> ref(b);
    eng::NodeRef<BaseGameScene> self(this);
    eng::tween::Move(b, c->position, kSettleMove)->SetEase(eng::Ease::InQuad).OnComplete([ref, self] {
      // The block can be merged away or the scene closed before the tween ends, so both are looked
      // up again.
      Block* block = ref.Get();
      BaseGameScene* s = self.Get();
      if (!block || !s) return;
      if (eng::Node* hit = s->SpawnBoardEffect(TemplatePool::EFFECT_BLOCK_COLLISION, block->position)) Tint(hit, block->FaceColor());
      block->AnimCollision();
    });
  }
  return moved;
}

// --- merging ---

bool BaseGameScene::FastMergeEnabled() const { return ConfigManager::Instance()->FAST_MERGE_ENABLED; }

eng::Task BaseGameScene::coStartMerge(Cell* cell) {
  SFXManager::Instance()->Vibrate();
  for (Block* b : Blocks()) b->SetMergeCells({});
  // Only the opening call of a chain passes a cell. The later calls pass null and keep the first
  // block and column, which ChooseMergeCentre is given each time.
  if (cell) {
    firstMergeBlock = eng::NodeRef<Block>(cell->block);
    firstMergeX = cell->x;
  }
  Cell* centre = ChooseMergeCentre(firstMergeBlock.Get(), firstMergeX);
  if (!centre) {
    OnMergesDone();
    co_return;
  }
  co_await coTryMerge(centre);
  // The settled board may have brought equal blocks together, so the search starts over; the chain
  // ends when no centre is chosen.
  co_await coStartMerge(nullptr);
}

// Merges the equal neighbours of one cell into its block. The board data changes at once, while
// the partners are still gliding to the centre; the waits at the end give the animations time
// before the next search.
eng::Task BaseGameScene::coTryMerge(Cell* cell) {
  Block* centre = cell ? cell->block : nullptr;
  if (!centre) co_return;
  std::vector<Cell*> equal;
  for (Cell* c : GetAroundCells(*cell)) {
    if (c->block && c->block->Number() == centre->Number()) equal.push_back(c);
  }
  if (equal.empty()) {
    // Giving up a frame keeps the calling chain from looping without a pause when a centre has no
    // equal neighbour.
    co_await eng::NextFrame();
    co_return;
  }

  for (Cell* c : equal) {
    Block* nb = c->block;
    nb->Blink();
    if (nb->HasCoin()) {
      nb->RemoveCoin();
      OnDiscoverPiggyCoin();
    }
    OnMergePartner(c, nb);
    // The cell is freed now, not when the glide ends, so TryZip can use it. The block lives on
    // only as a picture: it is marked not live and destroys itself after kMergeMove.
    c->block = nullptr;
    eng::tween::Move(nb, cell->position, kMergeMove)->SetEase(eng::Ease::InQuad);
    nb->x = cell->x;
    nb->y = cell->y;
    // If the fired block is the one absorbed, its row from now on is that of the centre.
    if (nb == firedBlock_.Get()) firedBlockRow_ = cell->y;
    nb->isLive = false;
    nb->Invoke(kMergeMove, [nb] { nb->Destroy(); });
    SFXManager::Instance()->PlayEffect("Merge");
  }
  // One step for the whole merge: three partners absorbed together still add 1.
  ++combo;
  ++mergeCount_;

  const int number = Board::MergedNumber(centre->Number(), static_cast<int>(equal.size()));
  centre->SetNumber(number);
  if (centre->HasCoin()) {
    centre->RemoveCoin();
    OnDiscoverPiggyCoin();
  }
  OnMergeCentre(cell, centre, number);

  // The score gains the number of the resulting block, so a merge that makes 16 adds 16. The sum
  // saturates instead of overflowing.
  score = Saturating::Add(score, number);
  OnScoreChanged();
  if (TemplatePool::Instance()->Has(TemplatePool::GAME_SCORE)) {
    if (eng::Node* text = SpawnBoardEffect(TemplatePool::GAME_SCORE, cell->position)) {
      if (auto* label = dynamic_cast<eng::ui::Text*>(text->FindByName("txtScore"))) label->SetText("+" + std::to_string(number));
    }
  }
  GameData::Instance()->IncreaseBlockCount(number);
  OnMerged(cell, number);

  centre->AnimMerge();
  // A lone partner in the same column, one row lower in number, may skip the first wait, which
  // cuts the fixed delay from 0.2 s to 0.1 s. `equal` holds cells, so these are still the
  // partner's old coordinates although the block took the centre's.
  const bool fastMerge = FastMergeEnabled() && equal.size() == 1 && equal[0]->x == cell->x && equal[0]->y == cell->y - 1;
  if (!fastMerge) co_await eng::Wait(0.1);

  SpawnComboEffect(combo, cell->position);
  co_await eng::Wait(0.1);
  // The settling time is spent only when something moved.
  if (!TryZip().empty()) co_await eng::Wait(kSettleWait);
  co_await eng::NextFrame();
}

// Gives null when there is no block layer or the slot has no template, so callers check before
// using the effect.
eng::Node* BaseGameScene::SpawnBoardEffect(const std::string& slot, eng::Vec2 local) {
  if (!blockParent || !TemplatePool::Instance()->Has(slot)) return nullptr;
  eng::Node* effect = TemplatePool::Instance()->Instantiate(slot, blockParent);
  if (effect) effect->position = local;
  return effect;
}

// --- the bottom bar and the piggy coin offer ---

BottomUI* BaseGameScene::Bar() const { return dynamic_cast<BottomUI*>(bottomUI); }

// Null when the bottom bar is missing, is not a BottomUI or has no piggy bank; the piggy methods
// below then do nothing or answer with a default.
PiggyBank* BaseGameScene::Piggy() const {
  BottomUI* bar = Bar();
  return bar ? bar->piggyBank : nullptr;
}

void BaseGameScene::RefreshItemCount() {
  if (BottomUI* bar = Bar()) bar->RefreshItemCount();
}

void BaseGameScene::OnItemModeShown(GameState mode, bool visible) {
  BottomUI* bar = Bar();
  if (!bar) return;
  // Whatever is neither Hammer nor RocketH counts as RocketV, so this must be called with one of
  // the three item states.
  const ItemType item = mode == GameState::Hammer ? ItemType::Hammer : mode == GameState::RocketH ? ItemType::RocketH : ItemType::RocketV;
  if (eng::Node* glow = bar->Highlight(item)) glow->SetActive(visible);
}

void BaseGameScene::OnDiscoverPiggyCoin() {
  PiggyBank* piggy = Piggy();
  if (gameState_ == GameState::Playing && piggy) {
    piggy->OnDiscoverPiggyCoin();
    return;
  }
  // A dropped discovery (an item removed the coin block): no coin block is left and no offer
  // will end, so a new piggy coin may be placed again.
  hasPiggyCoinBlock = false;
}

float BaseGameScene::PiggyIntervalLeft() const {
  PiggyBank* piggy = Piggy();
  return piggy ? piggy->piggyBankIntervalLeft : 0.0f;
}

void BaseGameScene::OnPiggyTimerPause(bool paused) {
  if (PiggyBank* piggy = Piggy()) piggy->SetPauseTimer(paused);
}

void BaseGameScene::OnResumeFromPause() {
  PiggyBank* piggy = Piggy();
  if (piggy && piggy->isPiggyAdsTutorial) piggy->SetFingerVisible(true);
}

void BaseGameScene::StopPiggyOffer() {
  if (PiggyBank* piggy = Piggy()) piggy->StopTimer();
  // If the round dies with the tutorial still open, its stored key is deleted; once the popup has
  // been closed the key stays.
  if (LumPopup* tutorial = piggyBankTutorialPopup.Get(); tutorial && !tutorial->IsClosed()) {
    eng::Prefs().DeleteKey(Define::PIGGY_BANK_TUTORIAL);
  }
}

void BaseGameScene::OnShowPiggyTutorial() {
  SetGameState(GameState::Pause);
  eng::NodeRef<BaseGameScene> self(this);
  auto closed = [self] {
    BaseGameScene* s = self.Get();
    if (!s) return;
    s->ShowTapToPlay();
    // The offer begins only after the popup is closed, with the round still waiting behind
    // tap-to-play.
    if (PiggyBank* piggy = s->Piggy()) piggy->BeginTutorialOffer();
  };
  LumPopup* popup = LumPopup::Create<LumPopup>(TemplatePool::POPUP_PIGGY_BANK_TUTORIAL, uiPopup);
  piggyBankTutorialPopup = popup;
  if (popup) {
    popup->onClose = closed;
  } else {
    closed();
  }
}

void BaseGameScene::OnShowPiggyAds() {
  PiggyBank* piggy = Piggy();
  if (!piggy) return;
  if (gameState_ == GameState::Playing) SetGameState(GameState::Pause);
  eng::NodeRef<BaseGameScene> self(this);
  // The reward: the offer's coins fly from the pig to the counter, which counts up once they land.
  auto reward = [self] {
    BaseGameScene* s = self.Get();
    PiggyBank* pig = s ? s->Piggy() : nullptr;
    if (!pig) return;
    // Comes before the counter is animated, so that the balance read below is taken after the
    // reward call.
    pig->OnRewarded();
    if (s->coinParent) s->coinParent->SetActive(true);
    if (s->txtCoin) {
      LumAnimation::Instance()->AnimateNumberUGUI(s->txtCoin, LumAnimation::ShownValue(s->txtCoin), GameData::Instance()->Coin(), 0.2f, 2.0f);
    }
    if (s->iconCoin) {
      eng::Node* layer = s->uiPopup ? s->uiPopup : s->uiParent;
      EffectManager::ShowCoinBurst(layer, s->iconCoin, pig->btnPiggyBank->WorldPosition(), 10, 0.2f, 1.0f);
    }
    SFXManager::Instance()->PlayEffect("Many Coins", 1.0f);
  };
  // Closing: the indicator goes, and a paused game waits behind the tap-to-play overlay.
  auto closing = [self] {
    Indicator::Instance()->Hide();
    BaseGameScene* s = self.Get();
    if (!s || s->gameState_ != GameState::Pause) return;
    s->Invoke(1.0f, [s] {
      // Asked again after the second's delay, because the round may have left Pause in the
      // meantime.
      if (s->gameState_ == GameState::Pause) s->ShowTapToPlay();
    });
  };
  // The tutorial's offer pays without a video, through the same two steps that the advert path
  // uses.
  if (piggy->isPiggyAdsTutorial) {
    reward();
    closing();
    return;
  }
  Indicator::Instance()->Show(true);
  // Closing runs on its own timer whichever way the video ends: the indicator goes after one
  // second and the overlay comes a second later. The failure callback therefore only has to hide
  // the indicator.
  Invoke(1.0f, closing);
  AdsManager::Instance()->ShowRewardVideo(reward, [] { Indicator::Instance()->Hide(); }, "Game_Pig");
}
