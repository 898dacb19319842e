#pragma once
// The four items a player can use during a game. The values are stored and sent, keep them.
enum class ItemType { Hammer = 0, RocketH = 1, RocketV = 2, Freeze = 3 };
