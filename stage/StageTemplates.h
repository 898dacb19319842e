#pragma once
// Registers the stage mode's templates: the stage popups, the tutorial hints, the board markers
// (target cell, target block, block-range icon), the mission effects and the level editor with its
// grid cell.
void RegisterStageTemplates();
