#pragma once
// Runs the game in a desktop window: real time, mouse/touch, keyboard and window focus.
#include "app/AppOptions.h"

// Returns the process exit code; 2 when no window can be opened (the caller falls back).
int RunWindow(const AppOptions& options);
