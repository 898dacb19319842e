/*
 * Builds the bingo board, fills it from the stored level and block counters, and pays out its
 * lines and the full board. BuildTemplate puts the widgets into vectors indexed by mission or by
 * line; OnCreated repairs the store and works out the complete missions and lines, which the click
 * handlers then rely on. Collecting the full board resets the stored progress at once, and after a
 * delay control passes through OpenPerfectPopup and OnClickClose to Close, which opens the board
 * of the next level.
 */
#include "player/BingoBonusPopup.h"

#include <algorithm>
#include <optional>

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "player/GameData.h"
#include "player/RewardPayout.h"
#include "shell/PopupKit.h"
#include "shell/SimplePopup.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"

namespace {
constexpr eng::Vec2 kPanelSize{700, 1230};
constexpr float kCell = 176;              // mission cell pitch
constexpr float kBoardX = -70, kBoardY = 90;  // the centre of the 3 × 3 board
// Two cells from the board's centre plus a gap of 8: -70 + 352 + 8 = 290. The column rewards
// mirror this downwards at 90 - 352 - 8 = -270.
constexpr float kSideX = kBoardX + 2 * kCell + 8;   // the row rewards, right of the board
constexpr float kBottomY = kBoardY - 2 * kCell - 8;  // the column rewards, under the board
const eng::Color kLineColor = eng::Color::Hex(0xffc83d, 110);

std::string LineKey(int line) { return "BINGO_LINE_" + std::to_string(line); }

// Missions run left to right, then top to bottom, with y growing upwards. Mission 0 is at (-246,
// 266); mission 5 has column 2 and row 1, so it is at (106, 90).
eng::Vec2 MissionPosition(int j) { return {kBoardX + (j % 3 - 1) * kCell, kBoardY - (j / 3 - 1) * kCell}; }

// Where the collect button of a line sits: rows at the right, columns at the bottom.
eng::Vec2 CollectPosition(int line) {
  if (line < 3) return {kSideX, kBoardY - (line - 1) * kCell};
  const int column = 5 - line;  // line 3 is the right column, line 5 the left one
  return {kBoardX + (column - 1) * kCell, kBottomY};
}

// Takes the shared sprite from the pool when there is one and loads it by path otherwise, so the
// face also changes when the pool or its sprite is absent.
void SetFace(eng::ui::Image* image, bool orange) {
  if (!image) return;
  SpritePool* pool = SpritePool::HasInstance() ? SpritePool::Instance() : nullptr;
  std::shared_ptr<eng::Sprite> face = pool ? (orange ? pool->buttonOrange : pool->buttonGray) : nullptr;
  if (face) {
    image->sprite = face;
  } else {
    image->SetSprite(orange ? "Sprites/UI/button_orange" : "Sprites/UI/button_gray");
  }
}

int BingoCount(int number) { return GameData::Instance()->GetBingoBlockCount(number); }

// A level below 1 reads as 1, so callers that run before RepairStore, such as IsCollectable, still
// get a level with missions.
int StoredLevel() { return std::max(GameData::Instance()->BingoLevel(), 1); }
}  // namespace

// A missing mark reads as 0, so deleting the key is enough to make a line collectable again; both
// RepairStore and the perfect board rely on this.
bool BingoBonusPopup::IsLineCollected(int line) { return eng::Prefs().GetInt(LineKey(line), 0) == 1; }

bool BingoBonusPopup::IsCollectable() {
  return BingoMissions::IsCollectable(StoredLevel(), BingoCount, IsLineCollected);
}

// Looks only at keys that exist, so a fresh store stays untouched. Damaged marks and counters are
// deleted rather than rewritten, which leaves them to their defaults, while the level is set back
// to 1 explicitly.
void BingoBonusPopup::RepairStore() {
  eng::KvStore& kv = eng::Prefs();
  if (kv.HasKey(Define::BINGO_LEVEL)) {
    std::optional<int> level = kv.FindInt(Define::BINGO_LEVEL);
    if (!level || *level < 1) {
      eng::LogError("Bingo: BINGO_LEVEL is damaged (" + (level ? std::to_string(*level) : std::string("not a number")) +
                    "); starting again at level 1");
      GameData::Instance()->SetBingoLevel(1);
    }
  }
  for (int i = 0; i < BingoMissions::kLineCount; ++i) {
    const std::string key = LineKey(i);
    if (!kv.HasKey(key)) continue;
    std::optional<int> mark = kv.FindInt(key);
    if (mark && (*mark == 0 || *mark == 1)) continue;
    eng::LogError("Bingo: " + key + " is damaged; the line is not collected");
    kv.DeleteKey(key);
  }
  // Walks the powers of two from 2 to 4096, which covers every block number in the mission tables.
  for (int n = 2; n <= 4096; n *= 2) {
    const std::string key = "BINGO_COUNT_" + std::to_string(n);
    if (!kv.HasKey(key)) continue;
    std::optional<int> count = kv.FindInt(key);
    if (count && *count >= 0) continue;
    eng::LogError("Bingo: " + key + " is damaged; counting again from 0");
    kv.DeleteKey(key);
  }
}

BingoBonusPopup::BingoBonusPopup() : LumPopup("BingoBonusPopup") { FillParent(); }

std::unique_ptr<BingoBonusPopup> BingoBonusPopup::BuildTemplate() {
  using namespace PopupKit;
  auto popup = std::make_unique<BingoBonusPopup>();
  // The listeners below capture this raw pointer. It stays valid after the return, because moving
  // the unique_ptr hands over ownership without moving the popup itself.
  BingoBonusPopup* self = popup.get();
  AddBackdrop(self);
  eng::Node* panel = AddPanel(self, kPanelSize);
  AddTitle(panel, eng::Loc().Get("Bingo_Title"));

  self->inventory = panel->Add<Inventory>();
  self->inventory->position = {0, 515};
  self->inventory->scale = {0.95f, 0.95f};
  self->txtBingoLevel = AddLabel(panel, "txtBingoLevel", "", 36, {0, 430}, {400, 48}, kTextGold);
  AddLabel(panel, "txtDesc", eng::Loc().Get("Bingo_Desc"), 26, {0, 385}, {620, 40}, kTextMuted);

  // The line highlights lie under the mission cells.
  for (int i = 0; i < BingoMissions::kLineCount; ++i) {
    auto* strip = panel->Add<eng::ui::Image>("line" + std::to_string(i));
    strip->color = kLineColor;
    if (i < 3) {
      // A row strip runs from the board's left edge to the reward button: from -334 to 290, so it
      // is 624 wide and centred at x = -22. The column strips do the same from the top edge, 354,
      // down to -270.
      const float left = kBoardX - 1.5f * kCell;
      strip->position = {(left + kSideX) * 0.5f, kBoardY - (i - 1) * kCell};
      strip->size = {kSideX - left, 40};
    } else {
      const float top = kBoardY + 1.5f * kCell;
      strip->position = {kBoardX + (5 - i - 1) * kCell, (top + kBottomY) * 0.5f};
      strip->size = {40, top - kBottomY};
    }
    strip->SetActive(false);
    self->lines.push_back(strip);
  }

  // Every pass adds one entry to each of the mission vectors, so index j means the same mission in
  // all of them and OnCreated needs to test the size of just one.
  for (int j = 0; j < BingoMissions::kMissionCount; ++j) {
    auto* cell = AddIcon(panel, "mission" + std::to_string(j), "Sprites/UI/panel_dark", MissionPosition(j),
                         {kCell - 12, kCell - 12});
    cell->preserveAspect = false;
    self->imgBlocks.push_back(AddIcon(cell, "imgBlock", "Sprites/Blocks/block_2", {0, 22}, {96, 96}));
    self->txtValues.push_back(AddLabel(cell, "txtValue", "(0/0)", 24, {0, -44}, {150, 30}, kTextLight));
    auto* bar = cell->Add<eng::ui::FillBar>("progress");
    bar->size = {132, 14};
    bar->position = {0, -68};
    bar->padding = {2, 2};
    bar->SetSprites(eng::LoadSprite("Sprites/UI/bar_bg"), eng::LoadSprite("Sprites/UI/bar_fill"));
    bar->SetValue(0);
    self->progresses.push_back(bar);
    auto* clear = AddIcon(cell, "missionClear", "Sprites/UI/button_green", {0, 0}, {kCell - 12, kCell - 12});
    clear->preserveAspect = false;
    clear->color = eng::Color(255, 255, 255, 110);
    AddIcon(clear, "imgCheck", "Sprites/Icons/check_mark", {52, 52}, {52, 52});
    clear->SetActive(false);
    self->missionClear.push_back(clear);
  }

  for (int i = 0; i < BingoMissions::kLineCount; ++i) {
    const eng::Vec2 at = CollectPosition(i);
    auto* glow = AddIcon(panel, "completeOutline" + std::to_string(i), "Sprites/Icons/glow", at, {170, 170});
    glow->color = eng::Color::Hex(0xffd54a, 230);
    glow->SetActive(false);
    self->completeOutlines.push_back(glow);
    auto* button = AddButton(panel, "btnCollect" + std::to_string(i), "", ButtonStyle::Gray, at, {116, 116});
    button->AddListener([self, i] { self->OnClickCollectLine(i); });
    self->btnCollects.push_back(button);
    self->imgRewards.push_back(AddIcon(button, "imgReward", "Sprites/Icons/coin", {0, 14}, {60, 60}));
    self->txtRewards.push_back(AddLabel(button, "txtReward", "0", 28, {0, -34}, {110, 34}, kTextLight));
    auto* check = AddIcon(button, "check", "Sprites/Icons/check_mark", {38, 38}, {50, 50});
    check->SetActive(false);
    self->checks.push_back(check);
  }

  auto* action = AddIcon(panel, "clearAction", "Sprites/Icons/glow", {0, -490}, {560, 220});
  action->preserveAspect = false;
  action->color = eng::Color::Hex(0xffd54a, 230);
  action->SetActive(false);
  self->clearAction = action;
  self->btnComplete = AddButton(panel, "btnComplete", eng::Loc().Get("Bingo_Perfect"), ButtonStyle::Gray,
                                {0, -490}, {440, 116}, ButtonExtras{"", "100", 36});
  self->btnComplete->AddListener([self] { self->OnClickCollectPerfect(); });
  // The amount of the price row is the perfect reward.
  self->btnComplete->ForEachDescendant([self](eng::Node* n) {
    // The label is found by its text, so this string must equal the amount given to ButtonExtras
    // above. If they differ, the pointer stays null and OnCreated leaves the placeholder amount on
    // the button.
    if (auto* t = dynamic_cast<eng::ui::Text*>(n); t && t->GetText() == "100") self->txtPerfectRewardCoin = t;
  });

  self->btnClose = AddCloseButton(panel);
  self->btnClose->AddListener([self] { self->OnClickClose(); });
  SetupAnimations(self, kCloseState);
  self->animator = self;
  return popup;
}

void BingoBonusPopup::OnCreated() {
  // Must come before the first read, so that the level, counters and marks used below are the
  // repaired ones.
  RepairStore();
  const int level = StoredLevel();
  if (txtBingoLevel) txtBingoLevel->SetText(eng::Loc().Get("Level") + " " + std::to_string(level));
  if (txtPerfectRewardCoin) txtPerfectRewardCoin->SetText(std::to_string(BingoMissions::PerfectReward(level)));
  numbers = GetMissionNumbers(level);
  missionCounts = GetMissionCounts(level);
  rewards = GetMissionRewards(level);
  completeMissions.clear();
  completeLines.clear();

  for (int i = 0; i < BingoMissions::kLineCount && i < static_cast<int>(imgRewards.size()); ++i) {
    txtRewards[i]->SetText(std::to_string(rewards[i].value));
    const char* icon = RewardPayout::IconName(rewards[i].item);
    // An item without an icon name hides its image, while its amount is still written.
    imgRewards[i]->SetActive(*icon != '\0');
    if (*icon) imgRewards[i]->SetSprite(icon);
  }
  for (int j = 0; j < BingoMissions::kMissionCount; ++j) {
    const int c = BingoCount(numbers[j]);
    const int t = missionCounts[j];
    // Recorded before the widget check below, so which missions count as complete does not depend
    // on how many cells the template has.
    if (c >= t) completeMissions.push_back(j);
    if (j >= static_cast<int>(imgBlocks.size())) continue;
    missionClear[j]->SetActive(c >= t);
    if (SpritePool::HasInstance() && SpritePool::Instance()->BlockSprite(numbers[j])) {
      imgBlocks[j]->sprite = SpritePool::Instance()->BlockSprite(numbers[j]);
    } else {
      imgBlocks[j]->SetSprite("Sprites/Blocks/block_" + std::to_string(numbers[j]));
    }
    // The shown count stops at the target: 75 blocks made for a target of 60 read as "(60/60)".
    txtValues[j]->SetText("(" + std::to_string(std::min(c, t)) + "/" + std::to_string(t) + ")");
    // The casts keep the fraction, which integer division would drop: 15 of 60 fills the bar to
    // 0.25. The targets in the mission tables are all at least 1, so there is no division by zero.
    progresses[j]->SetValue(std::clamp(static_cast<float>(c) / static_cast<float>(t), 0.0f, 1.0f));
  }
  completeLines = BingoMissions::CompleteLines(completeMissions);
  // Both collected and open lines get the strip and the orange button; the stored mark then
  // decides between the check mark and the glowing outline.
  for (int i : completeLines) {
    if (i >= static_cast<int>(lines.size())) continue;
    lines[i]->SetActive(true);
    SetFace(btnCollects[i], true);
    const bool taken = IsLineCollected(i);
    checks[i]->SetActive(taken);
    completeOutlines[i]->SetActive(!taken);
  }
  if (AllLinesCollected()) ShowPerfectReady();
}

bool BingoBonusPopup::AllLinesCollected() const {
  // CompleteLines lists a line at most once, so a size of six means that every line is complete
  // and only the marks remain to be tested.
  if (static_cast<int>(completeLines.size()) != BingoMissions::kLineCount) return false;
  for (int i = 0; i < BingoMissions::kLineCount; ++i) {
    if (!IsLineCollected(i)) return false;
  }
  return true;
}

void BingoBonusPopup::ShowPerfectReady() {
  SetFace(btnComplete, true);
  if (clearAction) clearAction->SetActive(true);
}

void BingoBonusPopup::OnClickCollectLine(int line) {
  // Buttons of unfinished lines have a listener too, so a tap on one ends here. The list dates
  // from OnCreated and is not recomputed while the popup is open.
  const bool complete = std::find(completeLines.begin(), completeLines.end(), line) != completeLines.end();
  if (complete && line >= 0 && line < static_cast<int>(rewards.size()) && !IsLineCollected(line)) {
    // The mark is stored before the payment, so a second tap on the same line fails the
    // IsLineCollected test above and pays nothing.
    eng::Prefs().SetInt(LineKey(line), 1);
    if (line < static_cast<int>(checks.size())) {
      checks[line]->SetActive(true);
      completeOutlines[line]->SetActive(false);
    }
    const RewardModel reward = rewards[line];
    if (reward.item != RewardType::None) {
      RewardPayout::Add(reward.item, reward.value);
      RewardPayout::Show(this, inventory, reward.item);
      RewardPayout::PlayManyCoinsLater(this);
    }
  }
  if (AllLinesCollected()) ShowPerfectReady();
}

void BingoBonusPopup::OnClickCollectPerfect() {
  // completeLines keeps its six entries after the store is cleared, so the flag is what stops a
  // second tap from paying the perfect reward again.
  if (perfectTaken_ || static_cast<int>(completeLines.size()) != BingoMissions::kLineCount) return;
  perfectTaken_ = true;
  GameData* data = GameData::Instance();
  // Read before the level is raised, since the reward belongs to the finished board: level 3 pays
  // 10 * 3 + 90 = 120 coins.
  const int level = StoredLevel();
  RewardPayout::Add(RewardType::Coin, BingoMissions::PerfectReward(level));
  RewardPayout::Show(this, inventory, RewardType::Coin);
  RewardPayout::PlayManyCoinsLater(this);

  for (int i = 0; i < BingoMissions::kLineCount; ++i) eng::Prefs().DeleteKey(LineKey(i));
  data->DeleteBingoBlockCounts();
  if (btnComplete) btnComplete->SetActive(false);
  if (btnClose) btnClose->SetActive(false);
  if (clearAction) clearAction->SetActive(false);
  // The level stays put at the largest int, where adding one would overflow.
  data->SetBingoLevel(level < INT32_MAX ? level + 1 : level);

  eng::NodeRef<BingoBonusPopup> self(this);
  // The wait leaves time for the coin display. The popup may be gone by then, so the callback goes
  // through a NodeRef and tests it.
  Invoke(2.5f, [self] {
    if (BingoBonusPopup* me = self.Get()) me->OpenPerfectPopup();
  });
}

void BingoBonusPopup::OpenPerfectPopup() {
  auto* perfect = LumPopup::Create<SimplePopup>(TemplatePool::POPUP_PERFECT_BINGO, Parent());
  eng::NodeRef<BingoBonusPopup> self(this);
  if (!perfect) {
    // Without its popup the board still moves on to the next level.
    isPerfect = true;
    OnClickClose();
    return;
  }
  eng::NodeRef<SimplePopup> perfectRef(perfect);
  perfect->onRunEvent = [perfectRef](int action) {
    // Only action 0 closes the popup; other actions are ignored. The rest of the flow hangs on
    // onClose, not on this button.
    if (action != 0) return;
    if (SimplePopup* p = perfectRef.Get()) p->Close();
  };
  // Continue, and the back key too: the board has been cleared, so the popup moves on either way.
  perfect->onClose = [self] {
    if (BingoBonusPopup* me = self.Get()) {
      // Set before OnClickClose, because without an animator that call reaches Close at once, and
      // Close reads the flag.
      me->isPerfect = true;
      me->OnClickClose();
    }
  };
}

void BingoBonusPopup::OnClickClose() {
  eng::Animator* anim = animator ? animator->GetAnimator() : nullptr;
  if (!anim) {
    Close();
    return;
  }
  // Repeated taps while the closing animation runs would otherwise restart it from the beginning.
  if (anim->IsPlaying(kCloseState)) return;
  anim->Play(kCloseState);
}

void BingoBonusPopup::Close() {
  // Without this check a second call on a finished board would open another next board.
  if (isClosed) return;
  if (isPerfect) {
    // The next level's board takes over, with this popup's close callback.
    if (auto* next = LumPopup::Create<BingoBonusPopup>(TemplatePool::POPUP_BINGO, Parent())) {
      // Moving the callback makes the opener hear of the close when the next board goes, not now.
      // It is then set to null because a moved-from function has an unspecified value. If the next
      // board cannot be created, the callback stays here.
      next->onClose = std::move(onClose);
      onClose = nullptr;
    }
  }
  LumPopup::Close();
}
