/*
 * Builds a paged help popup whose illustrations are drawn from fixed numbers, and turns its pages.
 * BuildTemplate creates the panel, the four pages, a row of dots and the buttons, keeps raw
 * pointers to them in the popup and ends by calling ShowPage. After that ShowPage is the one place
 * that changes the page number and brings pages, dots and buttons into line with it. The helpers
 * in the unnamed namespace only place pictures; no game rule runs behind them. Starting over opens
 * a second popup and hands it the close action before the first one closes.
 */
#include "shell/TutorialPopup.h"

#include <algorithm>
#include <string>

#include "engine/localization.h"
#include "shell/PopupKit.h"
#include "shell/TemplatePool.h"

namespace {

constexpr eng::Color kDotOn = eng::Color::Hex(0xff9f43);
constexpr eng::Color kDotOff = eng::Color::Hex(0xc9cee3);

eng::ui::Image* AddBlock(eng::Node* parent, int number, eng::Vec2 position, float size) {
  return PopupKit::AddIcon(parent, "block" + std::to_string(number), "Sprites/Blocks/block_" + std::to_string(number),
                           position, {size, size});
}

// A small board of 5 lanes and `rows` rows; Cell() gives the centre of a cell in its space.
struct MiniBoard {
  eng::Node* node = nullptr;
  float cell = 0;
  int rows = 0;
  eng::Vec2 Cell(int x, int y) const {
    // Lane 2 and the middle row sit at the origin, and row 0 is the bottom. With 5 rows of 84,
    // cell (0, 0) is at (-168, -168); with 6 rows the middle falls between two rows, so at 70 per
    // cell row 5 is at y = 175.
    return {(x - 2) * cell, (y - (rows - 1) * 0.5f) * cell};
  }
};

MiniBoard AddMiniBoard(eng::Node* parent, eng::Vec2 center, int rows, float cell) {
  MiniBoard board;
  board.cell = cell;
  board.rows = rows;
  // The extra 28 leaves a 14-unit border round the cells: 5 lanes of 84 give a frame 448 wide.
  auto* bg = PopupKit::AddIcon(parent, "Board", "Sprites/UI/board_bg", center, {cell * 5 + 28, cell * rows + 28});
  bg->preserveAspect = false;
  board.node = bg;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 5; ++x) PopupKit::AddIcon(bg, "cell", "Sprites/UI/frame_cell", board.Cell(x, y), {cell, cell});
  }
  return board;
}

// Blocks from the bottom of a lane up; returns the top one.
eng::Node* StackBlocks(const MiniBoard& board, int lane, const std::vector<int>& numbers) {
  eng::Node* top = nullptr;
  for (size_t y = 0; y < numbers.size(); ++y) {
    // Blocks are 6 units smaller than their cell, so neighbours keep a gap. An empty list adds
    // nothing and returns null.
    top = AddBlock(board.node, numbers[y], board.Cell(lane, int(y)), board.cell - 6);
  }
  return top;
}

eng::Node* AddPage(eng::Node* pages, int index, const std::string& text) {
  auto* page = pages->Add<eng::Node>("Page" + std::to_string(index + 1));
  page->FillParent();
  auto* label = PopupKit::AddLabel(page, "txtDesc", text, 34, {0, -200}, {560, 150});
  label->lineSpacing = 1.1f;
  return page;
}

// Page 1: the falling block is moved to a lane and released.
void BuildDropPage(eng::Node* page) {
  MiniBoard board = AddMiniBoard(page, {0, 125}, 5, 84);
  // The chosen lane glows behind its blocks.
  auto* glow = PopupKit::AddIcon(board.node, "imgLane", "Sprites/UI/lane_highlight", board.Cell(1, 2),
                                 {board.cell, board.cell * 5});
  // The glow has to stretch over one lane and five rows, and it is added before the blocks so that
  // they draw over it.
  glow->preserveAspect = false;
  StackBlocks(board, 0, {2, 8});
  StackBlocks(board, 1, {8, 4});
  StackBlocks(board, 2, {16});
  StackBlocks(board, 3, {2, 32, 4});
  StackBlocks(board, 4, {64});
  // The falling 4 hangs in row 4 of the lane whose stack ends with a 4 in row 1, leaving row 3 for
  // the arrow.
  AddBlock(board.node, 4, board.Cell(1, 4), board.cell - 6);
  auto* arrow = PopupKit::AddIcon(board.node, "imgArrow", "Sprites/Icons/arrow_right", board.Cell(1, 3), {56, 56});
  arrow->rotation = -90;
  arrow->color = eng::Color::Hex(0xff9f43);
  PopupKit::AddIcon(board.node, "imgFinger", "Sprites/Icons/finger", board.Cell(1, 4) + eng::Vec2{0.55f, -0.7f} * board.cell, {100, 100});
}

// Page 2: one, two or three equal neighbours give x2, x4, x8.
void BuildMergePage(eng::Node* page) {
  const float s = 62;
  struct Example {
    std::vector<eng::Vec2> cells;  // in block units around the group's centre
    int result;
    const char* factor;
  };
  // The result is 2 doubled once per extra block: two blocks give 4, three give 8, four give 16.
  // It also names the row node, so results must differ.
  const Example examples[] = {
      {{{-0.5f, 0}, {0.5f, 0}}, 4, "×2"},
      {{{-1, 0}, {0, 0}, {1, 0}}, 8, "×4"},
      {{{-1, -0.5f}, {0, -0.5f}, {1, -0.5f}, {0, 0.5f}}, 16, "×8"},
  };
  float y = 250;
  for (const Example& ex : examples) {
    auto* row = page->Add<eng::Node>("Example" + std::to_string(ex.result));
    row->position = {0, y};
    row->size = {560, 120};
    for (eng::Vec2 c : ex.cells) AddBlock(row, 2, eng::Vec2{-150, 0} + c * s, s - 4);
    PopupKit::AddIcon(row, "imgArrow", "Sprites/Icons/arrow_right", {10, 0}, {52, 52})->color = eng::Color::Hex(0x8a92b8);
    AddBlock(row, ex.result, {110, 0}, s + 10);
    auto* factor = PopupKit::AddLabel(row, "txtFactor", ex.factor, 44, {215, 0}, {110, 70}, PopupKit::kTextGold);
    factor->wrap = false;
    // The row centres come out at 250, 120 and -30: the first step is 130, the second 130 + 20
    // because the two-storey group of four needs more room above it.
    y -= ex.cells.size() == 4 ? 0 : 130;
    if (ex.cells.size() == 3) y -= 20;
  }
}

// Page 3: the four items.
void BuildItemsPage(eng::Node* page) {
  struct Item {
    const char* icon;
    const char* term;
  };
  const Item items[] = {{"hammer", "Tutorial_Hammer"},
                        {"rocket_h", "Tutorial_RocketH"},
                        {"rocket_v", "Tutorial_RocketV"},
                        {"freeze", "Tutorial_Freeze"}};
  float y = 270;
  for (const Item& item : items) {
    auto* row = page->Add<eng::Node>(std::string("Item_") + item.icon);
    row->position = {0, y};
    row->size = {560, 100};
    auto* disc = PopupKit::AddIcon(row, "imgDisc", "Sprites/Icons/circle", {-210, 0}, {104, 104});
    disc->color = eng::Color::Hex(0xe8ebf7);
    PopupKit::AddIcon(row, "imgIcon", std::string("Sprites/Icons/") + item.icon, {-210, 0}, {84, 84});
    auto* label = PopupKit::AddLabel(row, "txtItem", eng::Loc().Get(item.term), 32, {60, 0}, {400, 96});
    label->alignment = eng::ui::HAlign::Left;
    y -= 118;
  }
}

// Page 4: a block that stays in the top row ends the game.
void BuildDeadLinePage(eng::Node* page) {
  MiniBoard board = AddMiniBoard(page, {0, 125}, 6, 70);
  StackBlocks(board, 0, {4, 16, 2});
  StackBlocks(board, 1, {32, 8, 64, 2});
  // This lane fills all six rows, so the returned node is the block in row 5, which the glow below
  // needs for its place in the drawing order.
  eng::Node* topBlock = StackBlocks(board, 2, {2, 16, 4, 128, 8, 2});
  StackBlocks(board, 3, {8, 2, 32, 4});
  StackBlocks(board, 4, {16, 4});
  auto* line = PopupKit::AddIcon(board.node, "imgDeadLine", "Sprites/UI/dead_line",
                                 board.Cell(2, 5) - eng::Vec2{0, board.cell * 0.5f}, {board.cell * 5 + 20, 16});
  // The line lies on the lower edge of row 5: the cell's centre at 175 minus half a cell, 35,
  // gives y = 140.
  line->preserveAspect = false;
  auto* warn = PopupKit::AddIcon(board.node, "imgWarn", "Sprites/Icons/glow", board.Cell(2, 5), {150, 150});
  warn->color = eng::Color::Hex(0xff4d5e, 200);
  warn->SetSiblingIndex(topBlock->SiblingIndex());  // drawn under the block in the top row
}

}  // namespace

TutorialPopup::TutorialPopup() : LumPopup("TutorialPopup") { FillParent(); }

// The listeners capture the raw pointer. It stays valid after the return, because moving the
// unique_ptr does not move the popup itself.
std::unique_ptr<TutorialPopup> TutorialPopup::BuildTemplate() {
  auto popup = std::make_unique<TutorialPopup>();
  TutorialPopup* self = popup.get();
  PopupKit::AddBackdrop(self);
  eng::Node* panel = PopupKit::AddPanel(self, {680, 1000});
  PopupKit::AddTitle(panel, eng::Loc().Get("Tutorial_Title"));
  PopupKit::AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });

  auto* pages = panel->Add<eng::Node>("Pages");
  pages->FillParent();
  BuildDropPage(AddPage(pages, 0, eng::Loc().Get("Tutorial_Page1")));
  BuildMergePage(AddPage(pages, 1, eng::Loc().Get("Tutorial_Page2")));
  BuildItemsPage(AddPage(pages, 2, eng::Loc().Get("Tutorial_Page3")));
  BuildDeadLinePage(AddPage(pages, 3, eng::Loc().Get("Tutorial_Page4")));
  // Child order becomes page order, so "Pages" may hold nothing but pages, and they must all exist
  // before PageCount() is used for the dots.
  for (size_t i = 0; i < pages->ChildCount(); ++i) self->pages_.push_back(pages->Child(i));

  auto* dots = panel->Add<eng::Node>("Dots");
  dots->position = {0, -335};
  dots->size = {200, 30};
  for (int i = 0; i < self->PageCount(); ++i) {
    // Centres the row for any page count: four dots land at -60, -20, 20 and 60.
    float x = (i - (self->PageCount() - 1) * 0.5f) * 40;
    self->dots_.push_back(PopupKit::AddIcon(dots, "dot" + std::to_string(i + 1), "Sprites/Icons/circle", {x, 0}, {24, 24}));
  }

  self->btnPrev_ = PopupKit::AddButton(panel, "btnPrev", "", PopupKit::ButtonStyle::Blue, {-220, -420}, {140, 100},
                                       {"Sprites/Icons/arrow_left", "", 40});
  static_cast<eng::ui::Button*>(self->btnPrev_)->AddListener([self] { self->OnClickPrev(); });
  self->btnNext_ = PopupKit::AddButton(panel, "btnNext", "", PopupKit::ButtonStyle::Primary, {220, -420}, {140, 100},
                                       {"Sprites/Icons/arrow_right", "", 40});
  static_cast<eng::ui::Button*>(self->btnNext_)->AddListener([self] { self->OnClickNext(); });
  auto* retry = PopupKit::AddButton(panel, "btnRetry", eng::Loc().Get("Tutorial_Retry"), PopupKit::ButtonStyle::Secondary,
                                    {0, -420}, {260, 100});
  retry->AddListener([self] { self->OnClickRetry(); });
  self->btnRetry_ = retry;

  // Comes after the pages, dots and buttons are stored, since it sets their first state: page 1
  // visible, "btnPrev" and "btnRetry" hidden.
  self->ShowPage(0);
  PopupKit::SetupAnimations(self, "");
  return popup;
}

// Out-of-range pages are clamped, so the next and previous handlers can pass page_ + 1 or page_ -
// 1 unchecked: with four pages, 4 becomes 3 and -1 becomes 0. The empty check has to come first,
// because std::clamp needs an upper bound that is not below the lower one.
void TutorialPopup::ShowPage(int page) {
  if (pages_.empty()) return;
  page_ = std::clamp(page, 0, PageCount() - 1);
  for (int i = 0; i < PageCount(); ++i) {
    pages_[i]->SetActive(i == page_);
    if (i < static_cast<int>(dots_.size())) static_cast<eng::ui::Image*>(dots_[i])->color = i == page_ ? kDotOn : kDotOff;
  }
  const bool last = page_ == PageCount() - 1;
  if (btnPrev_) btnPrev_->SetActive(page_ > 0);
  if (btnNext_) btnNext_->SetActive(!last);
  if (btnRetry_) btnRetry_->SetActive(last);
}

// The closed check keeps a second tap from opening another copy. The copy goes under this popup's
// parent, so it must be created before Close().
void TutorialPopup::OnClickRetry() {
  if (IsClosed()) return;
  TutorialPopup* copy = Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, Parent());
  if (copy) {
    copy->onClose = std::move(onClose);
    // A moved-from std::function has an unspecified value; clearing it makes sure this popup's
    // Close() cannot run the action handed to the copy.
    onClose = nullptr;
  }
  // Without a copy the caller's close action runs here, still exactly once.
  Close();
}
