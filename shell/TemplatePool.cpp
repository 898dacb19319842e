/*
 * Keeps a table from slot names to lists of node factories and builds nodes from it on request.
 * The table, the reuse limits and the generation counter are shared by the whole process, while
 * the node pools belong to the TemplatePool object. Instantiate and InstantiateAt go through Make,
 * which takes a copy from a pool or falls back to Build, and then hand the node to its parent.
 * Changing a registration or a limit moves the generation on, and Make compares it before it uses
 * a pool, so a replaced factory is not served from an old one.
 */
#include "shell/TemplatePool.h"

#include "engine/log.h"

namespace {
// A static inside the function is built on first use, so registering works even from another
// file's static initialiser.
std::map<std::string, std::vector<TemplatePool::Factory>>& Registry() {
  static std::map<std::string, std::vector<TemplatePool::Factory>> r;
  return r;
}
// Slots whose copies are kept for reuse, and how many of them.
std::map<std::string, size_t>& Reusable() {
  static std::map<std::string, size_t> r;
  return r;
}
// Moves on with every change of the registrations: pools of older ones are dropped.
uint64_t& Generation() {
  // Starts at 1 while poolsGeneration_ starts at 0, so the first pooled Make takes the generation
  // over.
  static uint64_t generation = 1;
  return generation;
}
}  // namespace

const std::vector<std::string>& TemplatePool::AllSlots() {
  // Written out by hand: a new slot constant in the header has to be added here too.
  static const std::vector<std::string> slots = {
      POPUP_START, POPUP_FAIL, POPUP_REVIEW, POPUP_EXIT, POPUP_SHOP, POPUP_COUPON, POPUP_RECORD,
      POPUP_TOP_SCORE, POPUP_RANK, RANK_ELEMENT, POPUP_SHARE, POPUP_REVIVE, POPUP_PIGGY_BANK_TUTORIAL,
      POPUP_DAILY_BONUS, POPUP_BINGO, POPUP_PERFECT_BINGO, POPUP_STAGE_BONUS, POPUP_STAGE_BONUS_ELEMENT,
      POPUP_TERM, POPUP_TOURNAMENT_COUNTDOWN, POPUP_TOURNAMENT_RESULT, POPUP_TOURNAMENT_INFO,
      TOURNAMENT_INFO_PRIZE_ROW, POPUP_TOURNAMENT_PRIZE, POPUP_TOURNAMENT_LEVEL_UP, POPUP_USER_PROFILE,
      POPUP_TOURNAMENT_TICKET_SHOP, POPUP_FINGER_CLICK, POPUP_STAGE_LIST, POPUP_STAGE_START,
      POPUP_STAGE_WIN, POPUP_STAGE_REVIVE, POPUP_STAGE_FAIL, POPUP_STAGE_HELP, POPUP_STAGE_RESULT,
      POPUP_STAGE_TIME_OUT, GAME_BLOCK, COIN_BLOCK, GAME_SCORE, BLOCK_COIN, MAPS, TARGET_CELL,
      TARGET_BLOCK, START_BLOCK_RANGE, EFFECT_OUTLINE, EFFECT_COIN_FLY, EFFECT_COIN_FLY_WIN,
      EFFECT_COIN_FLY_SPARK, EFFECT_HAMMER_FLY, EFFECT_ROCKET_H_FLY, EFFECT_ROCKET_V_FLY,
      EFFECT_FREEZE_FLY, EFFECT_TP_FLY, EFFECT_COMBOS, EFFECT_BLOCK_COLLISION, EFFECT_BLOCK_DESTROY,
      EFFECT_BLOCK_1K, EFFECT_BLOCK_2K, EFFECT_BLOCK_4K, EFFECT_BLOCK_8K, EFFECT_HAMMER_BLOCKED,
      EFFECT_MAKE_NUMBER, EFFECT_REMOVE_TARGET_BLOCK, EFFECT_KEEP_NUMBER_BLOCK,
      EFFECT_KEEP_NUMBER_BLOCK_DESTROY, EFFECT_FILL_TARGET_CELL, EFFECT_HAMMER, EFFECT_ROCKET_H,
      EFFECT_ROCKET_V, POPUP_TUTORIAL, POPUP_TUTORIAL_START_PREVIEW_ITEM, POPUP_TUTORIAL_PREVIEW_ITEM,
      POPUP_TUTORIAL_1, POPUP_TUTORIAL_2, POPUP_TUTORIAL_3, POPUP_TUTORIAL_4, POPUP_TUTORIAL_5,
      POPUP_EDITOR, POPUP_EDITOR_LIST, EDITOR_CELL};
  return slots;
}

void TemplatePool::Register(const std::string& slot, Factory factory) {
  // Replaces the whole list, so a second registration wins and a former list shrinks to one entry.
  Registry()[slot] = {std::move(factory)};
  ++Generation();
}

void TemplatePool::RegisterList(const std::string& slot, std::vector<Factory> factories) {
  Registry()[slot] = std::move(factories);
  ++Generation();
}

void TemplatePool::ClearRegistrations() {
  Registry().clear();
  // The limits go as well, so MarkReusable has to be called again after a clear.
  Reusable().clear();
  ++Generation();
}

void TemplatePool::MarkReusable(const std::string& slot, size_t keep) {
  // A `keep` of 0 turns pooling off for the slot, since Make then builds afresh.
  Reusable()[slot] = keep;
  ++Generation();
}

bool TemplatePool::Has(const std::string& slot) const {
  auto it = Registry().find(slot);
  // Only the first entry is tested: a list whose first factory is empty counts as absent even if
  // later ones are filled.
  return it != Registry().end() && !it->second.empty() && it->second.front();
}

size_t TemplatePool::ListSize(const std::string& slot) const {
  auto it = Registry().find(slot);
  return it == Registry().end() ? 0 : it->second.size();
}

std::unique_ptr<eng::Node> TemplatePool::Build(const std::string& slot, size_t index) const {
  auto it = Registry().find(slot);
  if (it == Registry().end() || index >= it->second.size() || !it->second[index]) {
    // The index is shown only when it is not 0: "MAPS" for the first entry, "MAPS[2]" for the
    // third.
    eng::LogError("TemplatePool: no template in slot " + slot + (index ? "[" + std::to_string(index) + "]" : ""));
    return nullptr;
  }
  return it->second[index]();
}

eng::Node* TemplatePool::Instantiate(const std::string& slot, eng::Node* parent) const {
  return InstantiateAt(slot, 0, parent);
}

std::unique_ptr<eng::Node> TemplatePool::Make(const std::string& slot, size_t index) const {
  auto reusable = Reusable().find(slot);
  if (reusable == Reusable().end() || reusable->second == 0) return Build(slot, index);
  // Old pools are dropped lazily, at the next Make of a reusable slot, not at the moment of
  // registration.
  if (poolsGeneration_ != Generation()) {
    pools_.clear();
    poolsGeneration_ = Generation();
  }
  // Keyed by slot and index, so each list entry has its own pool and its own limit.
  std::shared_ptr<eng::NodePool>& pool = pools_[{slot, index}];
  // The slot and index are captured by value because the pool keeps the factory after this call
  // has returned.
  if (!pool) pool = eng::NodePool::Make([this, slot, index] { return Build(slot, index); }, reusable->second);
  return pool->Take();
}

eng::Node* TemplatePool::InstantiateAt(const std::string& slot, size_t index, eng::Node* parent) const {
  std::unique_ptr<eng::Node> made = Make(slot, index);
  if (!made) return nullptr;
  // With no parent to own it, the copy is destroyed on return and the caller gets null.
  if (!parent) {
    eng::LogError("TemplatePool: " + slot + " instantiated without a parent");
    return nullptr;
  }
  return parent->AddChild(std::move(made));
}
