#pragma once
// The registry of ready-made screens, board objects and effects. Each subsystem registers the
// factories of its own templates at start-up (the app calls every subsystem's registration);
// callers build copies into their scene. An empty slot is a logged error and a null result,
// never a crash.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/node_pool.h"
#include "shell/LumSingleton.h"

class TemplatePool : public LumSingleton<TemplatePool> {
 public:
  using Factory = std::function<std::unique_ptr<eng::Node>()>;

  // Popups
  static constexpr const char* POPUP_START = "POPUP_START";
  static constexpr const char* POPUP_FAIL = "POPUP_FAIL";
  static constexpr const char* POPUP_REVIEW = "POPUP_REVIEW";
  static constexpr const char* POPUP_EXIT = "POPUP_EXIT";
  static constexpr const char* POPUP_SHOP = "POPUP_SHOP";
  static constexpr const char* POPUP_COUPON = "POPUP_COUPON";
  static constexpr const char* POPUP_RECORD = "POPUP_RECORD";
  static constexpr const char* POPUP_TOP_SCORE = "POPUP_TOP_SCORE";
  static constexpr const char* POPUP_RANK = "POPUP_RANK";
  static constexpr const char* RANK_ELEMENT = "RANK_ELEMENT";
  static constexpr const char* POPUP_SHARE = "POPUP_SHARE";
  static constexpr const char* POPUP_REVIVE = "POPUP_REVIVE";
  static constexpr const char* POPUP_PIGGY_BANK_TUTORIAL = "POPUP_PIGGY_BANK_TUTORIAL";
  static constexpr const char* POPUP_DAILY_BONUS = "POPUP_DAILY_BONUS";
  static constexpr const char* POPUP_BINGO = "POPUP_BINGO";
  static constexpr const char* POPUP_PERFECT_BINGO = "POPUP_PERFECT_BINGO";
  static constexpr const char* POPUP_STAGE_BONUS = "POPUP_STAGE_BONUS";
  static constexpr const char* POPUP_STAGE_BONUS_ELEMENT = "POPUP_STAGE_BONUS_ELEMENT";
  static constexpr const char* POPUP_TERM = "POPUP_TERM";
  static constexpr const char* POPUP_TOURNAMENT_COUNTDOWN = "POPUP_TOURNAMENT_COUNTDOWN";
  static constexpr const char* POPUP_TOURNAMENT_RESULT = "POPUP_TOURNAMENT_RESULT";
  static constexpr const char* POPUP_TOURNAMENT_INFO = "POPUP_TOURNAMENT_INFO";
  static constexpr const char* TOURNAMENT_INFO_PRIZE_ROW = "TOURNAMENT_INFO_PRIZE_ROW";
  static constexpr const char* POPUP_TOURNAMENT_PRIZE = "POPUP_TOURNAMENT_PRIZE";
  static constexpr const char* POPUP_TOURNAMENT_LEVEL_UP = "POPUP_TOURNAMENT_LEVEL_UP";
  static constexpr const char* POPUP_USER_PROFILE = "POPUP_USER_PROFILE";
  static constexpr const char* POPUP_TOURNAMENT_TICKET_SHOP = "POPUP_TOURNAMENT_TICKET_SHOP";
  static constexpr const char* POPUP_FINGER_CLICK = "POPUP_FINGER_CLICK";
  static constexpr const char* POPUP_STAGE_LIST = "POPUP_STAGE_LIST";
  static constexpr const char* POPUP_STAGE_START = "POPUP_STAGE_START";
  static constexpr const char* POPUP_STAGE_WIN = "POPUP_STAGE_WIN";
  static constexpr const char* POPUP_STAGE_REVIVE = "POPUP_STAGE_REVIVE";
  static constexpr const char* POPUP_STAGE_FAIL = "POPUP_STAGE_FAIL";
  static constexpr const char* POPUP_STAGE_HELP = "POPUP_STAGE_HELP";
  static constexpr const char* POPUP_STAGE_RESULT = "POPUP_STAGE_RESULT";
  static constexpr const char* POPUP_STAGE_TIME_OUT = "POPUP_STAGE_TIME_OUT";
  // Board objects
  static constexpr const char* GAME_BLOCK = "GAME_BLOCK";
  static constexpr const char* COIN_BLOCK = "COIN_BLOCK";
  static constexpr const char* GAME_SCORE = "GAME_SCORE";
  static constexpr const char* BLOCK_COIN = "BLOCK_COIN";
  static constexpr const char* MAPS = "MAPS";  // list, one per stage map
  static constexpr const char* TARGET_CELL = "TARGET_CELL";
  static constexpr const char* TARGET_BLOCK = "TARGET_BLOCK";
  static constexpr const char* START_BLOCK_RANGE = "START_BLOCK_RANGE";
  // Effects
  static constexpr const char* EFFECT_OUTLINE = "EFFECT_OUTLINE";
  static constexpr const char* EFFECT_COIN_FLY = "EFFECT_COIN_FLY";
  static constexpr const char* EFFECT_COIN_FLY_WIN = "EFFECT_COIN_FLY_WIN";
  static constexpr const char* EFFECT_COIN_FLY_SPARK = "EFFECT_COIN_FLY_SPARK";
  static constexpr const char* EFFECT_HAMMER_FLY = "EFFECT_HAMMER_FLY";
  static constexpr const char* EFFECT_ROCKET_H_FLY = "EFFECT_ROCKET_H_FLY";
  static constexpr const char* EFFECT_ROCKET_V_FLY = "EFFECT_ROCKET_V_FLY";
  static constexpr const char* EFFECT_FREEZE_FLY = "EFFECT_FREEZE_FLY";
  static constexpr const char* EFFECT_TP_FLY = "EFFECT_TP_FLY";
  static constexpr const char* EFFECT_COMBOS = "EFFECT_COMBOS";  // list by combo size
  static constexpr const char* EFFECT_BLOCK_COLLISION = "EFFECT_BLOCK_COLLISION";
  static constexpr const char* EFFECT_BLOCK_DESTROY = "EFFECT_BLOCK_DESTROY";
  static constexpr const char* EFFECT_BLOCK_1K = "EFFECT_BLOCK_1K";
  static constexpr const char* EFFECT_BLOCK_2K = "EFFECT_BLOCK_2K";
  static constexpr const char* EFFECT_BLOCK_4K = "EFFECT_BLOCK_4K";
  static constexpr const char* EFFECT_BLOCK_8K = "EFFECT_BLOCK_8K";
  static constexpr const char* EFFECT_HAMMER_BLOCKED = "EFFECT_HAMMER_BLOCKED";
  static constexpr const char* EFFECT_MAKE_NUMBER = "EFFECT_MAKE_NUMBER";
  static constexpr const char* EFFECT_REMOVE_TARGET_BLOCK = "EFFECT_REMOVE_TARGET_BLOCK";
  static constexpr const char* EFFECT_KEEP_NUMBER_BLOCK = "EFFECT_KEEP_NUMBER_BLOCK";
  static constexpr const char* EFFECT_KEEP_NUMBER_BLOCK_DESTROY = "EFFECT_KEEP_NUMBER_BLOCK_DESTROY";
  static constexpr const char* EFFECT_FILL_TARGET_CELL = "EFFECT_FILL_TARGET_CELL";
  static constexpr const char* EFFECT_HAMMER = "EFFECT_HAMMER";
  static constexpr const char* EFFECT_ROCKET_H = "EFFECT_ROCKET_H";
  static constexpr const char* EFFECT_ROCKET_V = "EFFECT_ROCKET_V";
  // Tutorials
  static constexpr const char* POPUP_TUTORIAL = "POPUP_TUTORIAL";
  static constexpr const char* POPUP_TUTORIAL_START_PREVIEW_ITEM = "POPUP_TUTORIAL_START_PREVIEW_ITEM";
  static constexpr const char* POPUP_TUTORIAL_PREVIEW_ITEM = "POPUP_TUTORIAL_PREVIEW_ITEM";
  static constexpr const char* POPUP_TUTORIAL_1 = "POPUP_TUTORIAL_1";  // lists of stage tutorial steps
  static constexpr const char* POPUP_TUTORIAL_2 = "POPUP_TUTORIAL_2";
  static constexpr const char* POPUP_TUTORIAL_3 = "POPUP_TUTORIAL_3";
  static constexpr const char* POPUP_TUTORIAL_4 = "POPUP_TUTORIAL_4";
  static constexpr const char* POPUP_TUTORIAL_5 = "POPUP_TUTORIAL_5";
  // Level editor
  static constexpr const char* POPUP_EDITOR = "POPUP_EDITOR";
  static constexpr const char* POPUP_EDITOR_LIST = "POPUP_EDITOR_LIST";
  static constexpr const char* EDITOR_CELL = "EDITOR_CELL";

  // Every slot name above, for listings and checks.
  static const std::vector<std::string>& AllSlots();

  // Registration (process-wide, done once at start-up; survives engine resets).
  static void Register(const std::string& slot, Factory factory);
  static void RegisterList(const std::string& slot, std::vector<Factory> factories);
  static void ClearRegistrations();
  // Copies of this slot (every entry of a list) are kept for reuse when they are destroyed, at
  // most `keep` of them: for short-lived effects built on every merge. Their template must be
  // made of nodes that can be reused (eng::NodePool); others are simply built each time.
  static void MarkReusable(const std::string& slot, size_t keep);

  bool Has(const std::string& slot) const;
  size_t ListSize(const std::string& slot) const;
  // Builds a copy of the slot's template under `parent` (or unparented when parent is null, then
  // owned by the caller through Build). Null, with a log line, when the slot is empty.
  eng::Node* Instantiate(const std::string& slot, eng::Node* parent) const;
  eng::Node* InstantiateAt(const std::string& slot, size_t index, eng::Node* parent) const;
  std::unique_ptr<eng::Node> Build(const std::string& slot, size_t index = 0) const;

 private:
  // A copy from the slot's pool when it is reusable, else a fresh build.
  std::unique_ptr<eng::Node> Make(const std::string& slot, size_t index) const;
  mutable std::map<std::pair<std::string, size_t>, std::shared_ptr<eng::NodePool>> pools_;
  mutable uint64_t poolsGeneration_ = 0;  // the registrations the pools were made for
};
