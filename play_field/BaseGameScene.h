#pragma once
// The base of the game scenes (endless, stage, tournament): the board (Board), the game state,
// lane selection by touch, pause and tap-to-play, the next-block preview bought during play, the
// scene's coin counter and the hooks of the piggy coin offer. The mode scenes supply firing,
// falling, merging and the item sequences.
//
// The scene layout (PlayFieldScenes) builds the nodes and hands them over through the reference
// fields below before the scene node enters the tree.
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event.h"
#include "engine/node.h"
#include "engine/task.h"
#include "play_field/Block.h"
#include "play_field/Board.h"
#include "play_field/GameState.h"
#include "play_field/ItemType.h"

namespace eng::ui {
class Button;
class Image;
class Text;
}  // namespace eng::ui
class LumPopup;
class BottomUI;
class PiggyBank;

class BaseGameScene : public eng::Node, public Board {
 public:
  explicit BaseGameScene(std::string name);
  ~BaseGameScene() override;

  // The game scene of the loaded scene, or null.
  static BaseGameScene* Current();

  // --- scene references (set by the layout) ---
  eng::Node* uiParent = nullptr;     // the UI layer
  eng::Node* uiPopup = nullptr;      // popups are created here
  eng::Node* blockParent = nullptr;  // blocks and board effects
  eng::Node* lineParent = nullptr;   // lane outline effects (same placement as blockParent)
  eng::Node* animGameUI = nullptr;   // "GAME UI Start", "GAME UI Restart", "Preview Appear", "512 Appear"
  eng::Node* animDeadLine = nullptr; // "New State", "Dead Line", "Dead Line 2"
  eng::Node* animFreeze = nullptr;   // "Clock Open", "Clock 5Sec", "Clock Close"
  eng::Node* bottomUI = nullptr;
  eng::Node* coinParent = nullptr;
  eng::Node* iconCoin = nullptr;
  eng::ui::Text* txtCoin = nullptr;
  eng::Node* tapToPlay = nullptr;
  eng::Node* touchBlock = nullptr;
  std::vector<eng::Node*> lanes;     // spawn markers in the block layer, index = lane
  Block* previewBlock = nullptr;
  eng::Node* gameOver = nullptr;
  eng::Node* coinPreviewInGame = nullptr;
  eng::Node* adsPreviewInGame = nullptr;
  eng::Node* previewQuestionMarkInGame = nullptr;
  eng::NodeRef<LumPopup> tutorialFingerPopup;
  eng::Node* popupHammer = nullptr;
  eng::Node* popupRocketH = nullptr;
  eng::Node* popupRocketV = nullptr;
  eng::ui::Text* txtFreezeTime = nullptr;
  eng::NodeRef<LumPopup> piggyBankTutorialPopup;

  // --- state ---
  GameState GetGameState() const { return gameState_; }
  // Also pauses the piggy offer clock outside Playing (OnPiggyTimerPause).
  void SetGameState(GameState state);

  int selectedLane = 2;
  int nextBlockNumber = 0;
  bool isPreviewEnabled = false;
  eng::NodeRef<Block> firstMergeBlock;
  int firstMergeX = 0;
  int score = 0;
  int combo = 0;
  int speed = 10;
  bool touchEnable = false;
  bool isBlockFalldown = false;
  bool isFrozen = false;
  float freezeTime = 0;
  int continueCount = 0;
  bool hasPiggyCoinBlock = false;

  // The seconds left on a timed round's clock (the console shows them); none without a clock.
  virtual std::optional<float> RoundTimeLeft() const { return std::nullopt; }

  // --- what the mode scenes supply ---
  virtual void FireBlock() = 0;
  virtual eng::Task coPerformHammer(Cell* cell) = 0;
  virtual eng::Task coPerformRocketH(Cell* cell) = 0;
  virtual eng::Task coPerformRocketV(Cell* cell) = 0;
  virtual void ShowTapToPlay() = 0;
  virtual void OnClickBuyPreviewInGame();
  virtual void OnLaneDrag(int lane);

  // --- touch ---
  void OnLaneTouchBegin(int lane);
  void OnLaneFire(int lane, const eng::PointerEvent& pointer);
  void SelectLane(int lane);

  // --- buttons and notifications ---
  void OnClickPause();
  void OnClickPauseClose();
  void OnClickShop();
  void OnClickStageList();
  void OnCoinValueChanged();
  void OnCoinValueChanged(float delay);
  void OnClickRewardPreviewInGame();

  // --- items (the bottom bar's buttons) ---
  void OnClickHammer();
  void OnClickRocketH();
  void OnClickRocketV();
  void OnClickItemPopupClose();
  void OnClickFreeze();
  void ShowItemShop(ItemType itemType);
  // "15.<Size=20>00</Size>": whole seconds and hundredths of the freeze time left.
  static std::string FreezeLabel(float seconds);
  // The bottom bar's stock labels.
  virtual void RefreshItemCount();
  // An item mode was entered (visible) or left: the bottom bar's button highlight.
  virtual void OnItemModeShown(GameState mode, bool visible);

  // --- the piggy coin offer (it lives in the bottom bar's PiggyBank) ---
  // A coin block was merged or removed: start the offer (only while Playing).
  virtual void OnDiscoverPiggyCoin();
  // The offer ended: a piggy coin may be placed again.
  virtual void OnSavePiggyCoin() { hasPiggyCoinBlock = false; }
  // The player tapped the pig during an offer: the video flow and its reward.
  virtual void OnShowPiggyAds();
  // The first discovery ever: the tutorial popup.
  virtual void OnShowPiggyTutorial();
  // The game left (true) or entered (false) Playing: the offer clock stands still meanwhile.
  virtual void OnPiggyTimerPause(bool paused);
  // The player resumed from a pause: the piggy finger hint during the tutorial offer.
  virtual void OnResumeFromPause();
  // Seconds before the next piggy coin may be placed (0: now).
  virtual float PiggyIntervalLeft() const;
  // The game ended: a running offer lapses; a tutorial popup still open is shown again next time.
  void StopPiggyOffer();
  // The bottom bar and its piggy component when the layout has them.
  BottomUI* Bar() const;
  PiggyBank* Piggy() const;

  // --- the popups of the flows, seams with working minimal bodies ---
  // "Pause Contents On": shows the pause panel; closing it must call OnClickPauseClose().
  virtual void OpenPausePanel();
  virtual void ClosePausePanel();

  // Helpers the mode scenes share.
  // The world (screen) position of a point of the block layer.
  eng::Vec2 BlockLayerToWorld(eng::Vec2 local) const;
  // An effect template created in the block layer at a local position (null when missing).
  eng::Node* SpawnBoardEffect(const std::string& slot, eng::Vec2 local);
  // Effect nodes tint the pictures whose names start with "tint" (outline, shards).
  static void Tint(eng::Node* effect, eng::Color color);
  // The combo effect of the combo-th merge of a chain (from the second on) at a block-layer point.
  void SpawnComboEffect(int combo, eng::Vec2 local);
  // Settles the board and slides every moved block to its cell, with its landing effect; returns
  // the moved cells.
  static constexpr float kSettleMove = 0.12f;
  static constexpr float kSettleWait = 0.25f;
  std::vector<Cell*> TryZip();

  // --- the merge step every mode shares ---
  static constexpr float kMergeMove = 0.1f;
  // Merges from the landed (or hit) cell until no two equal blocks touch; the first merge's
  // centre follows the rules of Board::ChooseMergeCentre. `cell` null goes on with the chain.
  eng::Task coStartMerge(Cell* cell);
  // One merge around `cell`: its equal neighbours fly in, the centre takes the merged number,
  // the score and the block counters rise, the board settles.
  eng::Task coTryMerge(Cell* cell);
  // How many merges the scene made (the console and tests read it).
  int MergeCount() const { return mergeCount_; }
  // Shows the offer objects of the in-game preview (coin, video, question mark).
  void ShowPreviewOffer(bool visible);
  void PlayGameUI(const std::string& state);
  void PlayDeadLine(const std::string& state);
  void RefreshPreviewBlock();
  bool ItemStateActive() const;
  int ItemStock(ItemType type) const;

 protected:
  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;
  void OnApplicationPause(bool paused) override;

  // Hooks of the merge step, in the order they run within one merge.
  // A neighbour is about to fly into the centre (its cell is still set).
  virtual void OnMergePartner(Cell* from, Block* partner) { (void)from; (void)partner; }
  // The centre holds its new number; the score has not risen yet.
  virtual void OnMergeCentre(Cell* cell, Block* centre, int number) { (void)cell; (void)centre; (void)number; }
  // The score rose by the merged number.
  virtual void OnScoreChanged() {}
  // The merge is counted (score, block counters); the settle follows.
  virtual void OnMerged(Cell* cell, int number) { (void)cell; (void)number; }
  // The chain found no further merge.
  virtual void OnMergesDone() {}
  // A merge with one partner straight below skips its first pause (the remote switch by default).
  virtual bool FastMergeEnabled() const;

  // Grants the in-game preview (both the coin and the video path).
  void GrantPreviewInGame();
  void ShowItemPanel(GameState mode, bool visible);
  eng::Task coFreeze();

  // The block fired last (its row follows it through merges) and the merges made so far.
  eng::NodeRef<Block> firedBlock_;
  int firedBlockRow_ = 0;
  int mergeCount_ = 0;

 private:
  GameState gameState_ = GameState::None;
  uint64_t touchBeginId_ = 0, dragId_ = 0, fireId_ = 0, startCoinId_ = 0;
  eng::TaskHandle freezeTask_ = 0;
  // The bottom bar's and the piggy component's notifications this scene listens to.
  std::vector<std::pair<eng::Event*, eng::Event::Id>> barSubscriptions_;
};
