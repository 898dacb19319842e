// The UI widgets: text layout and the size markup, buttons, toggles, input fields, scroll views,
// recycling lists and fill bars, driven through the engine's frame loop and pointer input.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/fill_bar.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/recycling_list.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

using namespace eng;
using namespace eng::ui;

namespace {

// A fixed step keeps scrolling and other timed behaviour the same on each run; 60 frames make one
// second.
constexpr float kFrame = 1.0f / 60.0f;

// Gives each test a fresh engine and drives it by hand: pointer calls feed input and Frames lets
// the widgets react. The engine is a singleton, so state would leak between tests without the
// reset and the shutdown.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Reset(); }
  void TearDown() override {
    // The hook is shared by all buttons and may hold a lambda that captured a finished test's
    // locals, so it must be cleared before another button is clicked.
    Button::OnAnyClick() = nullptr;
    Engine::Shutdown();
  }
  Engine& E() { return Engine::Get(); }
  Node* Root() { return E().SceneRoot(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) E().Frame(kFrame);
  }
  // A frame runs after the press and another after the release, so widgets get to update in both
  // states.
  void Tap(Vec2 p) {
    E().PointerDown(p);
    Frames(1);
    E().PointerUp(p);
    Frames(1);
  }
  // A drag in `steps` moves of one frame each.
  void Drag(Vec2 from, Vec2 to, int steps, bool release = true) {
    E().PointerDown(from);
    Frames(1);
    // Starts at 1 because the press already happened at `from`, and ends exactly on `to`. Ten
    // steps over 300 units move 30 units per frame, which also sets the speed a scroll view sees.
    for (int i = 1; i <= steps; ++i) {
      E().PointerMove(Vec2::Lerp(from, to, float(i) / steps));
      Frames(1);
    }
    // Without the release the finger stays down, so a test can look at the held state and lift it
    // itself.
    if (release) {
      E().PointerUp(to);
      Frames(1);
    }
  }
};

// Text outside any size tag gets the default of 40 passed to the parser. A closing tag returns to
// the enclosing size, not to the default: in the nested case "c" goes back to 10 and just "d" is
// 40.
TEST(SizeMarkup, SplitsRunsBySize) {
  struct Case {
    const char* text;
    std::vector<MarkupRun> runs;
  } cases[] = {
      {"01:23 .<Size=20>45</Size>", {{"01:23 .", 40}, {"45", 20}}},
      {"{0}.<size=18>7</size>s", {{"{0}.", 40}, {"7", 18}, {"s", 40}}},
      {"<SIZE=10>a<size=20>b</size>c</SIZE>d", {{"a", 10}, {"b", 20}, {"c", 10}, {"d", 40}}},
      {"a<size=40>b</size>c", {{"abc", 40}}},                    // same size merges
      {"<Size=20>open", {{"open", 20}}},                          // unclosed: to the end
      {"x</size>y", {{"x</size>y", 40}}},                         // stray close tag stays
      {"<size=>a<size=big>b<sizes=3>", {{"<size=>a<size=big>b<sizes=3>", 40}}},  // bad tags stay
      {"two\nlines<size=20>\nsmall</size>", {{"two\nlines", 40}, {"\nsmall", 20}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeMarkup(c.text, 40), c.runs) << c.text;
}

TEST_F(UiTest, MarkupRunsShareABaselineOnOneLine) {
  auto* t = Root()->Add<Text>("clock", "01:23 .<Size=20>45</Size>", 60);
  t->size = {600, 100};
  ASSERT_EQ(t->Lines().size(), 1u);
  const auto& p = t->Pieces();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].size, 60);
  EXPECT_EQ(p[1].size, 20);
  // The second piece starts where the first one ends.
  EXPECT_NEAR(p[1].x, p[0].width, 0.01f);
  // Ascent grows with font size, here three to one, so a factor of two leaves room for rounding.
  EXPECT_GT(p[0].ascent, p[1].ascent * 2);
  // The tallest piece sets the line's ascent, which puts the small digits on the same baseline.
  EXPECT_FLOAT_EQ(t->Lines()[0].ascent, p[0].ascent);
  EXPECT_NEAR(t->PreferredSize().x, p[0].width + p[1].width, 0.01f);
  EXPECT_EQ(t->DebugText(), "01:23 .<Size=20>45</Size>");
}

TEST_F(UiTest, TextBreaksLinesWrapsAndShrinks) {
  auto* t = Root()->Add<Text>("t", "one\ntwo\n\nfour", 30);
  t->size = {400, 200};
  // The empty line between two breaks counts as a line of its own.
  EXPECT_EQ(t->LineCount(), 4);

  t->SetText("Merge equal blocks to make bigger numbers and keep the top row free");
  t->wrap = true;
  // Width and wrapping are plain fields and no frame runs before the checks, so the layout queries
  // must follow the current values by themselves.
  t->size = {220, 600};
  EXPECT_GT(t->LineCount(), 3);
  for (const auto& line : t->Lines()) EXPECT_LE(line.width, 220.5f);
  const auto& pieces = t->Pieces();
  for (const auto& piece : pieces) {
    EXPECT_NE(piece.text.front(), ' ');  // wrapped lines start with a word
  }
  // A word wider than the line has no space to break at, so it has to be split inside the word.
  t->SetText("Unbreakablewordthatislongerthanthewholeline");
  EXPECT_GT(t->LineCount(), 1);
  for (const auto& line : t->Lines()) EXPECT_LE(line.width, 220.5f);

  // Shrink to fit the width, but never below 40%.
  t->wrap = false;
  t->autoShrink = true;
  t->SetText("This label is too wide");
  t->size = {200, 50};
  EXPECT_LT(t->AppliedShrink(), 1.0f);
  EXPECT_GE(t->AppliedShrink(), 0.4f);
  // The preferred size is measured after shrinking, with half a unit of slack for rounding.
  EXPECT_LE(t->PreferredSize().x, 200.5f);
  t->SetText("This label is far far far far far far far far far far far far far far too wide");
  // At the floor the text is allowed to overflow its rectangle.
  EXPECT_FLOAT_EQ(t->AppliedShrink(), 0.4f);
  t->SetText("Fits");
  // The factor is worked out anew for each text and does not stick at the smallest one reached.
  EXPECT_FLOAT_EQ(t->AppliedShrink(), 1.0f);
}

// The lit pixels' bounding box in reference units (y up), or an empty box.
struct RefBox {
  // The sides start inverted, so the first lit pixel sets all four, and a box no pixel touched
  // still has r < l.
  float l = 1e9f, r = -1e9f, b = 1e9f, t = -1e9f;
  bool Empty() const { return r < l; }
};
// Looks at the red value alone, which suits bright text on a black screen. Pixels map to a 750 by
// 1334 unit area centred on the origin: at 0.5 pixels per unit, column 0 is x = -375 and row 0 is
// y = 667, with y turned to point up.
RefBox Ink(const eng::Image& img, float ppu) {
  RefBox box;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.rgba[(size_t(y) * img.width + x) * 4] < 128) continue;
      float rx = x / ppu - 375, ry = 667 - y / ppu;
      box.l = std::min(box.l, rx), box.r = std::max(box.r, rx);
      box.b = std::min(box.b, ry), box.t = std::max(box.t, ry);
    }
  }
  return box;
}

TEST_F(UiTest, TextAlignsInsideItsRectangle) {
  auto r = Renderer::CreateOffscreen(375, 667);
  // The engine gets a raw pointer while `r` keeps ownership. It has to be detached at the end of
  // the test, because `r` is destroyed before TearDown shuts the engine down.
  E().SetRenderer(r.get());
  E().clearColor = Color::Black();
  auto* t = Root()->Add<Text>("t", "Score", 40);
  t->size = {400, 300};
  t->position = {0, 100};  // x -200..200, y -50..250
  struct Case {
    HAlign h;
    VAlign v;
  } cases[] = {{HAlign::Left, VAlign::Top}, {HAlign::Center, VAlign::Middle}, {HAlign::Right, VAlign::Bottom}};
  for (const Case& c : cases) {
    t->alignment = c.h;
    t->verticalAlignment = c.v;
    E().Render();
    RefBox ink = Ink(r->Capture(), r->PixelsPerUnit());
    ASSERT_FALSE(ink.Empty());
    float cx = (ink.l + ink.r) / 2, cy = (ink.b + ink.t) / 2;
    // The tolerances allow for the gap between glyph ink and the line's box. It is larger
    // vertically, where the ascent and descent leave room above and below the letters.
    if (c.h == HAlign::Left) {
      EXPECT_NEAR(ink.l, -200, 8);
    }
    if (c.h == HAlign::Center) {
      EXPECT_NEAR(cx, 0, 4);
    }
    if (c.h == HAlign::Right) {
      EXPECT_NEAR(ink.r, 200, 8);
    }
    if (c.v == VAlign::Top) {
      EXPECT_NEAR(ink.t, 250, 14);
    }
    if (c.v == VAlign::Middle) {
      EXPECT_NEAR(cy, 100, 6);
    }
    if (c.v == VAlign::Bottom) {
      EXPECT_NEAR(ink.b, -50, 14);
    }
    // Whatever the alignment, the ink stays inside the 400-wide rectangle, give or take one unit.
    EXPECT_GE(ink.l, -201);
    EXPECT_LE(ink.r, 201);
  }
  // Scaled by its parent, the text scales about the rectangle's centre.
  t->alignment = HAlign::Center;
  t->verticalAlignment = VAlign::Middle;
  E().Render();
  RefBox full = Ink(r->Capture(), r->PixelsPerUnit());
  t->scale = {0.5f, 0.5f};
  E().Render();
  RefBox half = Ink(r->Capture(), r->PixelsPerUnit());
  // Six units are three pixels at this resolution, enough for the rounding of both edges.
  EXPECT_NEAR(half.r - half.l, (full.r - full.l) / 2, 6);
  E().SetRenderer(nullptr);
}

TEST_F(UiTest, ButtonClicksRunTheHookThenListenersAndPressFeedback) {
  std::vector<std::string> log;
  Button::OnAnyClick() = [&](Button& b) { log.push_back("hook:" + b.Name()); };
  auto* b = Root()->Add<Button>("btnPlay");
  // Centred on the origin, the button covers x -100..100 and y -50..50, so {10, 10} hits it and
  // {300, 300} misses.
  b->size = {200, 100};
  b->SetLabel("PLAY");
  b->AddListener([&] { log.push_back("first"); });
  b->AddListener([&] { log.push_back("second"); });
  EXPECT_EQ(b->DebugText(), "PLAY");

  E().PointerDown({10, 10});
  Frames(1);
  EXPECT_TRUE(b->IsPressed());
  // The press shrinks the button to 95% until the pointer is released.
  EXPECT_FLOAT_EQ(b->scale.x, 0.95f);
  E().PointerUp({10, 10});
  Frames(1);
  EXPECT_FLOAT_EQ(b->scale.x, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"hook:btnPlay", "first", "second"}));

  // Released outside: the press ends without a click.
  log.clear();
  E().PointerDown({10, 10});
  E().PointerUp({300, 300});
  Frames(1);
  EXPECT_TRUE(log.empty());
  EXPECT_FLOAT_EQ(b->scale.x, 1.0f);

  // Not interactable: taps and Click() do nothing, and the press does not fall through.
  b->interactable = false;
  EXPECT_FALSE(b->IsInteractable());
  Tap({0, 0});
  b->Click();
  EXPECT_TRUE(log.empty());
  EXPECT_FLOAT_EQ(b->scale.x, 1.0f);

  b->interactable = true;
  // Removes the button's own listeners; the shared hook still runs.
  b->ClearListeners();
  b->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"hook:btnPlay"}));
}

TEST_F(UiTest, ToggleFlipsNotifiesAndShowsItsGraphic) {
  auto* t = Root()->Add<Toggle>("toggle");
  t->size = {80, 80};
  // The toggle does not create its graphic here; the test adds a child and assigns it. The frame
  // below lets the toggle hide it to match its initial off state.
  t->graphic = t->Add<ui::Image>("check");
  std::vector<bool> changes;
  t->onValueChanged = [&](bool on) { changes.push_back(on); };
  Frames(1);
  EXPECT_FALSE(t->graphic->ActiveSelf());
  Tap({0, 0});
  EXPECT_TRUE(t->isOn);
  EXPECT_TRUE(t->graphic->ActiveSelf());
  t->SetIsOn(true);    // no change, no event
  t->SetIsOn(false, false);  // quiet
  EXPECT_FALSE(t->graphic->ActiveSelf());
  t->Click();
  // The two events come from the tap and the final Click. Setting the same value and the quiet
  // change to off add none, and the quiet change is why Click turns it on again.
  EXPECT_EQ(changes, (std::vector<bool>{true, true}));
}

TEST_F(UiTest, InputFieldEditsUtf8WithinItsLimitAndEndsEdits) {
  auto* f = Root()->Add<InputField>("inputName");
  f->size = {400, 80};
  // The limit counts characters, not bytes: "héllo" takes six bytes in UTF-8 and still fits.
  f->characterLimit = 5;
  std::vector<std::string> changed, ended;
  f->onValueChanged = [&](const std::string& s) { changed.push_back(s); };
  f->onEndEdit = [&](const std::string& s) { ended.push_back(s); };
  Frames(1);
  Tap({0, 0});
  ASSERT_EQ(InputField::Focused(), f);
  f->HandleTextInput("héllo wörld");
  EXPECT_EQ(f->GetText(), "héllo");
  // Each press removes one whole character: héll, hél, hé, h. The fourth has to take both bytes of
  // "é", or invalid UTF-8 would remain.
  f->HandleKey(SDLK_BACKSPACE);
  f->HandleKey(SDLK_BACKSPACE);
  f->HandleKey(SDLK_BACKSPACE);
  f->HandleKey(SDLK_BACKSPACE);
  EXPECT_EQ(f->GetText(), "h");
  f->HandleTextInput("한\x01");
  EXPECT_EQ(f->GetText(), "h한");  // control characters are dropped
  EXPECT_EQ(f->textComponent->GetText(), "h한");
  f->HandleKey(SDLK_RETURN);
  EXPECT_EQ(InputField::Focused(), nullptr);
  EXPECT_EQ(ended, (std::vector<std::string>{"h한"}));
  // One event per edit that changed the text: a whole typed string counts as one, and Return adds
  // none.
  EXPECT_EQ(changed, (std::vector<std::string>{"héllo", "héll", "hél", "hé", "h", "h한"}));
  f->HandleTextInput("ignored while not focused");
  EXPECT_EQ(f->GetText(), "h한");

  // The console's typing: set and end at once.
  f->SetTextAndEndEdit("Nick");
  EXPECT_EQ(ended.back(), "Nick");
  f->SetTextWithoutNotify("Quiet");
  // The last change is still "Nick", which shows that SetTextAndEndEdit reports a change as well
  // and that the quiet setter does not.
  EXPECT_EQ(changed.back(), "Nick");

  // A press elsewhere ends the edit; a destroyed field is no longer focused.
  f->Focus();
  auto* other = Root()->Add<Button>("other");
  other->position = {0, 300};
  // Calls the notification directly first; the pointer press further down then checks that real
  // input reaches it too.
  InputField::NotifyPointerDown(other);
  EXPECT_EQ(ended.back(), "Quiet");
  EXPECT_EQ(InputField::Focused(), nullptr);
  f->Focus();
  E().PointerDown({0, 300});
  Frames(1);
  E().PointerUp({0, 300});
  Frames(1);
  EXPECT_EQ(InputField::Focused(), nullptr);
  // The focus is a shared pointer-like reference to the field, so destroying a focused field must
  // clear it, or later typing would go to a dead object.
  f->Focus();
  f->Destroy();
  Frames(1);
  EXPECT_EQ(InputField::Focused(), nullptr);
}

TEST_F(UiTest, IntegerInputKeepsDigitsAndALeadingMinus) {
  auto* f = Root()->Add<InputField>("inputMissionValue");
  f->contentType = InputField::ContentType::IntegerNumber;
  // The minus in front stays, while the letter and the second minus are dropped because a minus
  // counts just at the start.
  f->SetText("-12a3-4");
  EXPECT_EQ(f->GetText(), "-1234");
}

// A 500-high view over 2000 units of content, so offsets run from 0 at the top to 1500 at the
// bottom. Normalized positions run the other way, from 1 at the top to 0.
class ScrollTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    view = Root()->Add<ScrollView>("scroll");
    view->size = {400, 500};  // y -250..250
    view->content->size = {0, 2000};
    Frames(1);
  }
  ScrollView* view = nullptr;
};

TEST_F(ScrollTest, DragScrollsThenCoastsAndStopsInRange) {
  EXPECT_FLOAT_EQ(view->NormalizedPosition(), 1.0f);  // at the top
  Drag({0, -200}, {0, 100}, 10, false);
  // The finger moved 300 units, but the part used up before the press counts as a drag is lost, so
  // the offset ends a little short.
  EXPECT_NEAR(view->Offset().y, 300 - E().dragThreshold, 25);
  float held = view->Offset().y;
  // The content moved up with the finger.
  EXPECT_NEAR(view->content->WorldRect().Top(), 250 + held, 0.5f);
  E().PointerUp({0, 100});
  Frames(1);
  EXPECT_GT(view->Velocity().y, 100);
  // Four seconds are enough for the coasting to die out, and the velocity must settle at exactly
  // zero.
  Frames(240);
  EXPECT_GT(view->Offset().y, held + 50);  // it coasted on
  EXPECT_LE(view->Offset().y, 1500.0f);
  EXPECT_FLOAT_EQ(view->Velocity().y, 0);
}

TEST_F(ScrollTest, PastAnEndItPullsBack) {
  Drag({0, 100}, {0, -200}, 6);  // pulls down at the top
  Frames(2);
  EXPECT_LT(view->Offset().y, 0);
  EXPECT_GT(view->Offset().y, -300);  // rubber band: less than the finger moved
  Frames(120);
  EXPECT_FLOAT_EQ(view->Offset().y, 0);

  view->SetNormalizedPosition(0);
  EXPECT_FLOAT_EQ(view->Offset().y, 1500);
  // The same pull at the other end: the content is dragged up beyond its bottom and must return to
  // 1500.
  Drag({0, -200}, {0, 200}, 6);
  Frames(120);
  EXPECT_FLOAT_EQ(view->Offset().y, 1500);
  EXPECT_FLOAT_EQ(view->NormalizedPosition(), 0);
}

TEST_F(ScrollTest, PositionsAndChangesAreReported) {
  std::vector<float> seen;
  view->onValueChanged = [&](Vec2 n) { seen.push_back(n.y); };
  view->SetNormalizedPosition(0.25f);
  // The offset is (1 - n) * 1500, so 0.25 gives 1125. In reverse, an offset of 300 gives 1 - 300 /
  // 1500 = 0.8.
  EXPECT_FLOAT_EQ(view->Offset().y, 1125);
  view->ScrollTo(300);
  EXPECT_FLOAT_EQ(view->NormalizedPosition(), 0.8f);
  view->ScrollTo(99999);
  EXPECT_FLOAT_EQ(view->Offset().y, 1500);
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.8f, 0.0f}));
  // The content shrinks under a view still scrolled to 1500. The range becomes zero at once, and
  // the following frames bring the offset back into it.
  view->content->size.y = 300;  // fits: nothing to scroll
  EXPECT_FLOAT_EQ(view->MaxOffset().y, 0);
  Frames(120);
  EXPECT_FLOAT_EQ(view->Offset().y, 0);

  // A button inside still clicks on a tap, but a drag that starts on it scrolls instead.
  view->content->size.y = 2000;
  auto* b = view->content->Add<Button>("cell");
  b->size = {200, 100};
  // Anchored to the top centre of the content, the button's centre lies 100 below the top edge.
  // With the offset at 0 that is y = 250 - 100 = 150, where the tap lands.
  b->SetAnchors({0.5f, 1}, {0.5f, 1});
  b->position = {0, -100};
  int clicks = 0;
  b->AddListener([&] { ++clicks; });
  Frames(1);
  Tap({0, 150});
  EXPECT_EQ(clicks, 1);
  // The drag begins on the button and passes the drag threshold, so the scroll view takes over the
  // press and the click count stays at 1.
  Drag({0, 150}, {0, 250}, 5);
  EXPECT_EQ(clicks, 1);
  EXPECT_GT(view->Offset().y, 50);
  EXPECT_FLOAT_EQ(b->scale.x, 1.0f);  // the cancelled press let go
}

// Builds lists whose rows show their own index as text, so a test can tell which item a recycled
// node currently holds. `created` counts nodes made and `bound` records the order of bindings.
class ListTest : public UiTest {
 protected:
  RecyclingList* MakeList(int count, int columns) {
    auto* list = Root()->Add<RecyclingList>("list");
    list->size = {500, 450};
    list->itemCount = count;
    list->itemHeight = 90;
    list->spacing = 10;  // rows every 100
    list->columns = columns;
    list->createItem = [this] {
      ++created;
      return std::make_unique<Text>("row");
    };
    list->bindItem = [this](Node* n, int index) {
      static_cast<Text*>(n)->SetText(std::to_string(index));
      bound.push_back(index);
    };
    // Creates and binds the visible rows at once; tests may inspect them without running a frame.
    list->Refresh();
    return list;
  }
  // Indices shown by active item nodes, checked against their text.
  std::set<int> Shown(RecyclingList* list) {
    std::set<int> shown;
    for (const auto& c : list->content->Children()) {
      // Nodes out of use stay among the children but inactive, with the text of the item they last
      // showed, so they must be skipped.
      if (!c->ActiveSelf()) continue;
      int index = std::stoi(static_cast<Text*>(c.get())->GetText());
      // Checks the list's own lookup against the text, which catches a node that moved to a new
      // index without being bound again.
      EXPECT_EQ(list->VisibleItem(index), c.get());
      shown.insert(index);
    }
    return shown;
  }
  int created = 0;
  std::vector<int> bound;
};

TEST_F(ListTest, KeepsOnlyTheRowsInViewAndRebindsWhileScrolling) {
  RecyclingList* list = MakeList(1000, 1);
  Frames(1);
  // 4.5 rows in view plus one below.
  EXPECT_EQ(Shown(list), (std::set<int>{0, 1, 2, 3, 4, 5}));
  for (float offset : {1234.0f, 50000.0f, 99550.0f, 20.0f}) {
    list->ScrollTo(offset);
    Frames(1);
    // Read back rather than reused, since ScrollTo may clamp a request near the end.
    float o = list->Offset().y;
    // The rows touched by the view plus one spare on either side, cut to the valid indices. At
    // offset 1234 the view touches rows 12 to 16, so 11 to 17 are expected.
    int first = std::max(0, int(o / 100) - 1), last = std::min(999, int((o + 450) / 100) + 1);
    std::set<int> want;
    for (int i = first; i <= last; ++i) want.insert(i);
    EXPECT_EQ(Shown(list), want) << offset;
    // Every shown row sits at its place in the content.
    for (int i : want) {
      Rect r = list->VisibleItem(i)->WorldRect();
      // The view's top edge is at 225, half of 450. Each row lies 100 lower than the one before,
      // and scrolling by o raises them all by o.
      EXPECT_NEAR(r.Top(), 225 + o - i * 100, 0.5f);
      EXPECT_FLOAT_EQ(r.size.x, 500);
    }
  }
  EXPECT_NEAR(list->Offset().y, 20, 0.01f);
  EXPECT_EQ(list->VisibleItem(500), nullptr);
  // A 450-high view touches at most six rows of 100, and two spares make eight. Jumping through a
  // thousand items must reuse those nodes instead of making more.
  EXPECT_LE(created, 8);
  EXPECT_EQ(list->ItemNodeCount(), size_t(created));
  EXPECT_LE(list->content->ChildCount(), 8u);

  // Dragging rebinds as well.
  bound.clear();
  Drag({0, -200}, {0, 200}, 8);
  EXPECT_FALSE(bound.empty());
  Frames(60);
  EXPECT_EQ(Shown(list).size(), size_t(std::min(999, int((list->Offset().y + 450) / 100) + 1) -
                                       std::max(0, int(list->Offset().y / 100) - 1) + 1));
}

TEST_F(ListTest, RefreshFollowsTheDataAndGridRowsHoldColumns) {
  RecyclingList* list = MakeList(3, 1);
  EXPECT_EQ(Shown(list), (std::set<int>{0, 1, 2}));
  // Changing the field alone is not enough; Refresh applies the new count and hides the surplus
  // row.
  list->itemCount = 2;
  bound.clear();
  list->Refresh();
  EXPECT_EQ(Shown(list), (std::set<int>{0, 1}));
  EXPECT_EQ(bound, (std::vector<int>{0, 1}));  // rebinds what stays in view
  list->Destroy();
  Frames(1);

  RecyclingList* grid = MakeList(400, 5);
  // With five columns, item 29 is in row 29 / 5 = 5 and column 29 % 5 = 4, so the offset becomes 5
  // * 100.
  grid->ScrollToIndex(29);  // row 5 at the top
  Frames(1);
  EXPECT_FLOAT_EQ(grid->Offset().y, 500);
  std::set<int> shown = Shown(grid);
  EXPECT_EQ(*shown.begin(), 20);  // one row above
  // The view from 500 to 950 touches rows 5 to 9. The spare row 10 ends with item 10 * 5 + 4 = 54.
  EXPECT_EQ(*shown.rbegin(), 54);  // one row below
  Rect r = grid->VisibleItem(29)->WorldRect();
  EXPECT_NEAR(r.center.x, -250 + 100 * 4.5f, 0.5f);  // fifth column
  EXPECT_NEAR(r.Top(), 225, 0.5f);
  EXPECT_FLOAT_EQ(r.size.x, 100);
  grid->ScrollToIndex(399);
  // Row 79 would need an offset of 7900 to reach the top, more than the content allows, so the
  // list stops at its end.
  EXPECT_FLOAT_EQ(grid->Offset().y, grid->MaxOffset().y);
  EXPECT_NE(grid->VisibleItem(399), nullptr);
}

TEST_F(UiTest, FillBarFillsFromTheLeftOrCutsThePicture) {
  auto* bar = Root()->Add<FillBar>("bar");
  bar->size = {400, 40};
  bar->padding = {5, 5};
  struct Case {
    float value, width;
  } cases[] = {{0.5f, 195}, {1.0f, 390}, {1.7f, 390}, {-1, 0}};
  for (const Case& c : cases) {
    bar->SetValue(c.value);
    Rect r = bar->fill->WorldRect();
    EXPECT_NEAR(r.size.x, c.width, 0.01f) << c.value;
    if (c.width > 0) {
      // The left edge stays at -200 + 5 for each filled width, so the bar grows to the right.
      EXPECT_NEAR(r.Left(), -195, 0.01f);
    }
    EXPECT_NEAR(r.size.y, 30, 0.01f);
  }
  // The stored value is the clamped one, here from the last case of -1.
  EXPECT_FLOAT_EQ(bar->Value(), 0);
  bar->useFillAmount = true;
  bar->SetValue(0.25f);
  // In this mode the fill keeps its full width of 390 and the value goes into the image's fill
  // amount, which cuts the picture instead of resizing it.
  EXPECT_FLOAT_EQ(bar->fill->fillAmount, 0.25f);
  EXPECT_NEAR(bar->fill->WorldRect().size.x, 390, 0.01f);
}

TEST_F(UiTest, EveryWidgetDrawsOnAScreen) {
  auto r = Renderer::CreateOffscreen(375, 667);
  E().SetRenderer(r.get());
  E().clearColor = Color::Black();
  auto* img = Root()->Add<ui::Image>("img");
  img->color = Color::Hex(0x3366ff);
  img->size = {100, 100};
  img->position = {-200, 400};
  auto* half = Root()->Add<ui::Image>("half");
  half->size = {200, 100};
  half->position = {100, 400};
  half->fillAmount = 0.5f;
  auto* b = Root()->Add<Button>("b");
  b->color = Color::Hex(0x22aa44);
  b->size = {200, 80};
  b->position = {0, 200};
  b->SetLabel("OK");
  auto* f = Root()->Add<InputField>("in");
  f->position = {0, 0};
  f->size = {300, 80};
  f->Focus();
  Frames(1);
  eng::Image shot = r->Capture();
  // The reverse of the mapping in Ink: turns a point in units into a pixel. Alpha is fixed at 255,
  // so just the colours are compared.
  auto at = [&](Vec2 p) {
    float s = r->PixelsPerUnit();
    const uint8_t* px = shot.rgba.data() + (size_t((667 - p.y) * s) * shot.width + size_t((p.x + 375) * s)) * 4;
    return Color{px[0], px[1], px[2], 255};
  };
  EXPECT_EQ(at({-200, 400}), Color::Hex(0x3366ff));
  // The picture spans x 0 to 200 and is filled to one half, so 50 is drawn and 150 shows the black
  // background.
  EXPECT_EQ(at({50, 400}), Color::White());
  EXPECT_EQ(at({150, 400}), Color::Black());
  // Close to the button's left edge, clear of the label in the middle.
  EXPECT_EQ(at({-90, 200}), Color::Hex(0x22aa44));
  E().SetRenderer(nullptr);
}

}  // namespace
