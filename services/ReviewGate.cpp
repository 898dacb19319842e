/*
 * Compares the play count and the stored prompt id with the remote settings to decide when to ask
 * for a review.
 */
#include "services/ReviewGate.h"

#include "engine/kv_store.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/ConfigManager.h"

bool ReviewGate::IsDue() {
  const ConfigManager* config = ConfigManager::Instance();
  // With a level of 5, the sixth game is the first to qualify.
  return GameData::Instance()->PlayCount() > config->REVIEW_POPUP_LEVEL &&
         eng::Prefs().GetInt(Define::REVIEW_POPUP_ID, 0) != config->REVIEW_POPUP_ID;
}

bool ReviewGate::ShouldShow() {
  if (!IsDue()) return false;
  eng::Prefs().SetInt(Define::REVIEW_POPUP_ID, ConfigManager::Instance()->REVIEW_POPUP_ID);
  return true;
}
