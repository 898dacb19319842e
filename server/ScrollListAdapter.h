#pragma once
// The tournament ranking as a recycling list: it holds the rows received so far and draws each
// visible one with a TournamentRanker. Whoever shows it appends the first page (AppendPage or
// RequestNextPage); scrolled to the end, it asks the server for the next page by itself until
// it holds as many rows as the server says the ranking has (tournamentRankMax).
#include <functional>
#include <vector>

#include "engine/ui/recycling_list.h"
#include "protocol/TournamentRankModel.h"

class ScrollListAdapter : public eng::ui::RecyclingList {
 public:
  static constexpr float kRowHeight = 118;

  ScrollListAdapter();

  // The item store: every row received, in order.
  const std::vector<proto::TournamentRankModel>& Items() const { return items_; }
  bool isLoading = false;  // a page request is running

  // Appends received rows and shows them.
  void AppendPage(const std::vector<proto::TournamentRankModel>& rows);
  // Asks for the rows after those held, unless a page is loading, the ranking is complete or the
  // player is not registered yet (the server then never answers). False when nothing was asked.
  bool RequestNextPage();
  // Runs after every page answer, with whether rows came (the popup updates its empty text).
  std::function<void(bool)> onPageLoaded;

 protected:
  void OnCreated() override;
  void OnScrolled() override;

 private:
  std::vector<proto::TournamentRankModel> items_;
};
