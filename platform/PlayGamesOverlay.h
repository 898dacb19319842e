#pragma once
// The stand-in's own screens: a full-screen layer above the game with the service's bar (title,
// signed-in account, "btnClose") and either the leaderboard (the scores reported to it, best
// first, as "Row1".."RowN" with "txtRank", "txtName", "txtScore") or the achievements (none are
// defined for the game, so an empty state). It takes every tap while shown and destroys itself on
// close, then runs onClosed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"

class PlayGamesOverlay : public eng::Node {
 public:
  enum class Screen { Leaderboard, Achievements };
  struct Entry {
    std::string name;
    int64_t score = 0;
  };
  static constexpr int kMaxRows = 10;

  PlayGamesOverlay(Screen screen, const std::string& account, std::vector<Entry> scores);

  Screen GetScreen() const { return screen_; }
  // The leaderboard's rows as shown (best first, at most kMaxRows).
  const std::vector<Entry>& Rows() const { return rows_; }
  void OnClickClose();

  std::function<void()> onClosed;

  void Start() override { SetAsLastSibling(); }

 private:
  void BuildLeaderboard(eng::Node* body);
  void BuildAchievements(eng::Node* body);

  Screen screen_;
  std::vector<Entry> rows_;
  bool closed_ = false;
};
