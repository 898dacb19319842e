#pragma once
// "Maps": every stage board artwork (MAPS 0 … 64) on one screen, over board cells, with its neon
// outline lit and its number, for reviewing the shapes by eye and from the console.
void RegisterMapGalleryScene();
