#pragma once
// The reward popups of the player subsystem: daily bonus, coupon, bingo and perfect bingo.
void RegisterPlayerTemplates();
