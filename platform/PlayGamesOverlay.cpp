/*
 * Builds a modal full-screen layer entirely in its constructor: it sorts and trims its own copy of
 * the scores, lays out a backdrop and a bar with a close button, then lets one of two builders
 * fill the body. The nodes are not refreshed afterwards, so new scores need a new overlay. Both
 * the close button and code that closes the screen go through OnClickClose, which acts only once.
 */
#include "platform/PlayGamesOverlay.h"

#include <algorithm>

#include "engine/localization.h"
#include "engine/number_format.h"
#include "engine/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace {
constexpr eng::Color kSurface = eng::Color::Hex(0x202124);
constexpr eng::Color kBar = eng::Color::Hex(0x2d2f33);
constexpr eng::Color kRow = eng::Color::Hex(0x303134);
constexpr eng::Color kAccent = eng::Color::Hex(0x34a853);
constexpr eng::Color kSoft = eng::Color::Hex(0xbdc1c6);
constexpr float kRowHeight = 96;
constexpr float kRowGap = 12;

// The overlay's texts from the app's table; a table without them (tests) gives the English.
std::string Say(const char* term, const char* english) {
  return eng::Loc().Has(term) ? eng::Loc().Get(term) : std::string(english);
}

eng::ui::Text* AddText(eng::Node* parent, const std::string& name, const std::string& text, int size, eng::Vec2 pos,
                       eng::Vec2 box, eng::Color color, eng::ui::HAlign align = eng::ui::HAlign::Center) {
  auto* t = parent->Add<eng::ui::Text>(name, text, size);
  t->position = pos;
  t->size = box;
  t->color = color;
  t->alignment = align;
  t->autoShrink = true;
  return t;
}

// Icons made here take no taps, which is why the close button is created directly as a button
// instead.
eng::ui::Image* AddIcon(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 pos,
                        eng::Vec2 size) {
  auto* icon = parent->Add<eng::ui::Image>(name, eng::LoadSprite(sprite));
  icon->position = pos;
  icon->size = size;
  icon->preserveAspect = true;
  icon->raycastTarget = false;
  return icon;
}
}  // namespace

PlayGamesOverlay::PlayGamesOverlay(Screen screen, const std::string& account, std::vector<Entry> scores)
    : eng::Node("PlayGamesOverlay"), screen_(screen) {
  FillParent();
  // Best first; equal scores keep the order they were reported in.
  std::stable_sort(scores.begin(), scores.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
  // Trimming must follow the sort, so that the lowest scores are the ones dropped: of twelve
  // entries the ten best stay.
  if (scores.size() > kMaxRows) scores.resize(kMaxRows);
  // Has to be filled before the body is built, because BuildLeaderboard reads the rows from here.
  rows_ = std::move(scores);

  auto* surface = Add<eng::ui::Image>("imgScreen");
  surface->FillParent();
  surface->color = kSurface;
  surface->raycastTarget = true;  // modal: the game below does not react

  // The service's bar: its mark, the screen's title and the account, and the close button.
  auto* bar = Add<eng::ui::Image>("imgBar");
  bar->SetAnchors({0, 1}, {1, 1});
  bar->size = {0, 180};
  bar->position = {0, -90};
  bar->color = kBar;
  auto* mark = AddIcon(bar, "imgService", "Sprites/Icons/play", {0, 0}, {72, 72});
  // The helper's position is replaced below, once the mark is anchored to the bar's left edge. The
  // title and account lines are handled the same way.
  mark->SetAnchors({0, 0.5f}, {0, 0.5f});
  mark->position = {70, 18};
  const bool board = screen == Screen::Leaderboard;
  auto* title = AddText(bar, "txtTitle", board ? Say("PlayGames_Leaderboard", "Leaderboard")
                                               : Say("PlayGames_Achievements", "Achievements"),
                        44, {0, 18}, {460, 60}, eng::Color::White(), eng::ui::HAlign::Left);
  title->SetAnchors({0, 0.5f}, {0, 0.5f});
  title->position = {350, 18};
  std::string who = account.empty() ? Say("PlayGames_Player", "Player") : account;
  auto* txtAccount = AddText(bar, "txtAccount", who, 28, {0, -36}, {460, 40}, kSoft, eng::ui::HAlign::Left);
  txtAccount->SetAnchors({0, 0.5f}, {0, 0.5f});
  txtAccount->position = {350, -36};
  auto* close = bar->Add<eng::ui::Button>("btnClose", eng::LoadSprite("Sprites/Icons/close"));
  close->SetAnchors({1, 0.5f}, {1, 0.5f});
  close->size = {84, 84};
  close->position = {-62, 0};
  close->preserveAspect = true;
  close->AddListener([this] { OnClickClose(); });

  auto* body = Add<eng::Node>("Body");
  body->size = {690, 1080};
  body->position = {0, -110};
  if (board) {
    BuildLeaderboard(body);
  } else {
    BuildAchievements(body);
  }
}

// Needs rows_ already sorted and trimmed. With no rows the heading stays and an icon with a short
// text takes the place of the list.
void PlayGamesOverlay::BuildLeaderboard(eng::Node* body) {
  AddText(body, "txtHeading", Say("PlayGames_AllTime", "All time"), 32, {0, 500}, {690, 50}, kAccent,
          eng::ui::HAlign::Left);
  if (rows_.empty()) {
    AddIcon(body, "imgEmpty", "Sprites/Icons/trophy", {0, 120}, {160, 160});
    AddText(body, "txtEmpty", Say("PlayGames_NoScores", "No scores yet"), 36, {0, -10}, {620, 60}, kSoft);
    return;
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto* row = body->Add<eng::ui::Image>("Row" + std::to_string(i + 1));
    row->size = {690, kRowHeight};
    // One row takes 96 + 12 = 108 units, so the first three rows sit at 430, 322 and 214.
    row->position = {0, 430 - static_cast<float>(i) * (kRowHeight + kRowGap)};
    row->color = kRow;
    row->raycastTarget = false;
    // Rank is the place in the list, so two equal top scores show as 1 and 2, and only the first
    // gets the accent colour. Across the row's 690 units the columns do not overlap: rank spans
    // -335 to -265, name -250 to 130, score 130 to 330.
    AddText(row, "txtRank", std::to_string(i + 1), 36, {-300, 0}, {70, 60}, i == 0 ? kAccent : kSoft);
    AddText(row, "txtName", rows_[i].name.empty() ? Say("PlayGames_Player", "Player") : rows_[i].name, 34,
            {-60, 0}, {380, 60}, eng::Color::White(), eng::ui::HAlign::Left);
    AddText(row, "txtScore", eng::FormatN0(rows_[i].score, true), 36, {230, 0}, {200, 60}, eng::Color::White(),
            eng::ui::HAlign::Right);
  }
}

// Draws a fixed empty state and does not read rows_, even when scores were passed in.
void PlayGamesOverlay::BuildAchievements(eng::Node* body) {
  AddIcon(body, "imgEmpty", "Sprites/Icons/star_empty", {0, 200}, {180, 180});
  AddText(body, "txtEmpty", Say("PlayGames_NoAchievements", "No achievements yet"), 38, {0, 60}, {620, 60},
          eng::Color::White());
  AddText(body, "txtHint", Say("PlayGames_AchievementsHint", "Keep playing to unlock achievements"), 30, {0, 0},
          {620, 50}, kSoft);
}

void PlayGamesOverlay::OnClickClose() {
  if (closed_) return;
  // Set before anything else runs, so a second tap, or an onClosed handler that calls back in,
  // returns at the check above.
  closed_ = true;
  Destroy();
  // Runs after Destroy, so a handler that looks at the overlay finds it already marked as
  // destroyed. It still reads a member, so Destroy must not free this node on the spot.
  if (onClosed) onClosed();
}
