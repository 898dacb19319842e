#pragma once
// The board's templates: GAME_BLOCK, COIN_BLOCK, BLOCK_COIN and the board effects
// EFFECT_BLOCK_COLLISION, EFFECT_BLOCK_DESTROY, EFFECT_BLOCK_1K/2K/4K/8K, EFFECT_COMBOS (three,
// by combo size) and EFFECT_OUTLINE. The app calls this once at start-up.
void RegisterPlayFieldTemplates();
