#pragma once
// The stage board artworks: the template list MAPS, entry N for map N (0 the full board, 1 … 64
// the shaped boards of MapShapes). Each entry fills the board node of the game scene (whose block
// layer sits at (0, 55)) and holds the 650 x 780 artwork over the 5 x 6 cells, which walls off the
// blocked cells, and the child "Neon On" that outlines the shape. The child's animator plays
//   "Stage Neon Open"     the calm cyan glow of a round in progress,
//   "Stage Neon Warning"  a fast red blink while the stack reaches the top rows,
//   "Stage Neon Ceremony" a gold flash that settles into a steady glow at a victory.
// The app calls this once at start-up.
void RegisterStageMapTemplates();
