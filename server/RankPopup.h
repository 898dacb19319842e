#pragma once
// The ranking popup: the player's own line (avatar, name, rank, best score, and the profile
// button), then two pages. "World" lists the server's world ranking (one RankElement a row);
// "Tournament" pages through the current tournament's ranking in a ScrollListAdapter, asking for
// its first page (and the running tournament's record, for the prizes) when the tab is first
// opened. Opening it flashes the blocking indicator for 1 s and signs in to the games service when
// needed. Close and the back key play "Popup - World Rank Close", whose last frame closes it.
#include <cstdint>
#include <vector>

#include "engine/animator.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "shell/LumPopup.h"

class RankElement;
class ScrollListAdapter;
namespace proto {
struct LeaderboardModel;
}

class RankPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Popup - World Rank Close";
  enum class Page { World, Tournament };

  RankPopup();

  eng::Animator* animator = nullptr;
  eng::ui::Text* txtMyRank = nullptr;
  eng::ui::Text* txtMyName = nullptr;
  eng::ui::Text* txtMyScore = nullptr;
  eng::ui::Image* imgMyAvatar = nullptr;
  eng::ui::ScrollView* rankScroll = nullptr;
  eng::Node* rankList = nullptr;  // parent of the world rows
  eng::ui::Text* txtEmpty = nullptr;
  ScrollListAdapter* tournamentList = nullptr;
  eng::ui::Text* txtTournamentEmpty = nullptr;
  eng::ui::Button* btnTabWorld = nullptr;
  eng::ui::Button* btnTabTournament = nullptr;

  void ShowPage(Page page);
  Page CurrentPage() const { return page_; }
  // The world rows made from the last answer, in list order.
  const std::vector<RankElement*>& Rows() const { return rows_; }
  bool WorldLoaded() const { return worldLoaded_; }

  void OnClickProfile();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnRegister() override;
  void OnDestroyed() override;

 private:
  void ShowMyLine();
  void ShowWorld(const std::vector<proto::LeaderboardModel>& rows);
  void UpdateEmptyTexts();

  Page page_ = Page::World;
  bool worldLoaded_ = false;
  bool waited_ = false;  // the moment the indicator shows has passed
  bool tournamentAsked_ = false;
  std::vector<RankElement*> rows_;
  uint64_t tournamentListener_ = 0;  // OnTournamentDataLoaded, while the prizes are awaited
};
