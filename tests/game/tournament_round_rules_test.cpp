// The round clock's text, and the numbers a round draws.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "tests/support/GameReset.h"
#include "tournament/TournamentGameScene.h"

TEST(TournamentRoundRules, TheClockShowsMinutesSecondsAndHundredths) {
  // Hundredths are cut off, not rounded, so 179.456 gives 45. Negative times and NaN show zero,
  // and huge values stop at 03:01.
  const struct {
    float seconds;
    const char* text;
  } cases[] = {
      {180.0f, "03:00 .<Size=20>00</Size>"},
      {179.456f, "02:59 .<Size=20>45</Size>"},
      {65.5f, "01:05 .<Size=20>50</Size>"},
      {0.0f, "00:00 .<Size=20>00</Size>"},
      {-3.0f, "00:00 .<Size=20>00</Size>"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00 .<Size=20>00</Size>"},
      {1e30f, "03:01 .<Size=20>00</Size>"},
  };
  for (const auto& c : cases) EXPECT_EQ(TournamentGameScene::ClockText(c.seconds), c.text) << c.seconds;
}

TEST(TournamentRoundRules, NextNumbersRunFrom2To128WhateverTheBoard) {
  PrepareGameTest(3);
  {
    // The inner scope destroys the scene before ResetAfterGameTest runs.
    TournamentGameScene scene;
    for (int maxNumber : {2, 4096}) {  // the endless game draws up to 32, and up to 128 from 2048 on
      scene.maxNumber = maxNumber;
      std::set<int> seen;
      for (int i = 0; i < 700; ++i) {
        scene.MakeNextNumber();
        seen.insert(scene.nextBlockNumber);
      }
      // Comparing whole sets checks both directions: no other number is drawn, and each of the
      // seven turns up within 700 draws, about 100 apiece if they are equally likely.
      EXPECT_EQ(seen, (std::set<int>{2, 4, 8, 16, 32, 64, 128})) << maxNumber;
    }
  }
  ResetAfterGameTest();
}
