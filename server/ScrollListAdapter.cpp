/*
 * Grows a recycling list page by page as the player scrolls. The rows in items_ drive it: their
 * count is both the list's itemCount and the position passed to the server for the next page.
 * Reaching the end leads to RequestNextPage, whose answer goes through AppendPage and on to
 * onPageLoaded, while isLoading keeps a second request from starting.
 */
#include "server/ScrollListAdapter.h"

#include "engine/node.h"
#include "server/NetworkManager.h"
#include "shell/Indicator.h"
#include "tournament/TournamentRanker.h"

ScrollListAdapter::ScrollListAdapter() : eng::ui::RecyclingList("ScrollListAdapter") {
  itemHeight = TournamentRanker::kHeight;
  // Item height and gap add up to kRowHeight, so rows repeat at a step of 118 whatever height
  // TournamentRanker has.
  spacing = kRowHeight - TournamentRanker::kHeight;
  color = eng::Color::Clear();
  raycastTarget = true;
}

void ScrollListAdapter::OnCreated() {
  RecyclingList::OnCreated();
  items_.clear();
  itemCount = 0;
  createItem = [] { return std::unique_ptr<eng::Node>(std::make_unique<TournamentRanker>()); };
  bindItem = [this](eng::Node* node, int index) {
    auto* row = node ? node->FindComponent<TournamentRanker>() : nullptr;
    if (row && index >= 0 && index < static_cast<int>(items_.size())) row->SetData(items_[static_cast<size_t>(index)]);
  };
  Refresh();
}

void ScrollListAdapter::AppendPage(const std::vector<proto::TournamentRankModel>& rows) {
  if (rows.empty()) return;
  items_.insert(items_.end(), rows.begin(), rows.end());
  itemCount = static_cast<int>(items_.size());
  Refresh();
}

bool ScrollListAdapter::RequestNextPage() {
  if (isLoading) return false;
  NetworkManager* network = NetworkManager::Instance();
  // Before registration the server is never asked, and the call would never answer.
  if (!network->isLoggedIn) return false;
  // The first page is always asked for; later ones while the ranking has more rows.
  if (!items_.empty() && static_cast<int>(items_.size()) >= network->tournamentRankMax) return false;
  isLoading = true;
  Indicator::Instance()->Show(true);
  // The list may be gone when the answer arrives, so the callback holds a NodeRef and hides the
  // indicator before testing it.
  eng::NodeRef<ScrollListAdapter> self(this);
  network->GetTournamentRank(static_cast<int>(items_.size()),
                             [self](std::optional<std::vector<proto::TournamentRankModel>> rows) {
                               Indicator::Instance()->Hide();
                               ScrollListAdapter* s = self.Get();
                               if (!s) return;
                               const bool got = rows && !rows->empty();
                               if (got) s->AppendPage(*rows);
                               // Cleared after AppendPage, so a scroll event during its refresh
                               // asks for nothing, but before onPageLoaded, which may therefore
                               // request again.
                               s->isLoading = false;
                               if (s->onPageLoaded) s->onPageLoaded(got);
                             });
  return true;
}

void ScrollListAdapter::OnScrolled() {
  RecyclingList::OnScrolled();
  // Scrolled to the end (or all rows fit): the next page, when there is one.
  if (NormalizedPosition() > 0) return;
  // Also stops an empty list when tournamentRankMax is 0, which RequestNextPage would let through
  // as a first page.
  if (isLoading || static_cast<int>(items_.size()) >= NetworkManager::Instance()->tournamentRankMax) return;
  RequestNextPage();
}
