#pragma once
// Registers the flight, spark and score-text templates: EFFECT_COIN_FLY, EFFECT_HAMMER_FLY,
// EFFECT_ROCKET_H_FLY, EFFECT_ROCKET_V_FLY, EFFECT_FREEZE_FLY, EFFECT_COIN_FLY_SPARK and
// GAME_SCORE. The app calls it once at start-up.
void RegisterEffectTemplates();
