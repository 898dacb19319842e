// The round clock's text: minutes, seconds and hundredths of the time left, whatever the float.
#include <gtest/gtest.h>

#include <limits>

#include "tournament/TournamentGameScene.h"

TEST(TournamentClock, ShowsMinutesSecondsAndHundredths) {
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
