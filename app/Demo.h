#pragma once
class GameApp;
class Console;
// A short scripted run of the console that writes screenshots and prints their paths.
int RunDemo(GameApp& app, Console& console);
