// The popup stack, the back key, and the shell's own popups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/ui/button.h"
#include "player/Define.h"
#include "services/Analytics.h"
#include "shell/ExitPopup.h"
#include "shell/LumPopup.h"
#include "shell/ShellTemplates.h"
#include "shell/SimplePopup.h"
#include "shell/TemplatePool.h"
#include "shell/TermPopup.h"
#include "shell/TutorialPopup.h"
#include "tests/support/LogLines.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Runs popups on a bare engine with a layer to hold them and a node that plays the scene. Time
// moves only through Frames, so a test decides exactly when a popup registers, animates or goes
// away.
class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::Prefs().OpenInMemory();
    RegisterShellTemplates();
    // Drops the analytics records and log lines that came before, since the tests search both.
    Analytics::TakeRecords();
    eng::logsink::Clear();
    sceneWatcher = eng::Engine::Get().SceneRoot()->Add<SceneWatcher>();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("uiPopup");
    layer->FillParent();
  }
  void TearDown() override { eng::Engine::Shutdown(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  // One frame in which the back key is released; the scene's default counts itself.
  void PressBack() {
    // The release is merely noted here. It reaches the popups in the frame that follows, when
    // SceneWatcher asks for it in Update.
    eng::Engine::Get().BackKey();
    Frames(1);
  }
  SimplePopup* OpenSimple(int* closes) {
    SimplePopup* popup = SimplePopup::Show(layer, "Title", "Message", {"OK"});
    // The counter is held by pointer, so it must live for as long as the popup can still close.
    popup->onClose = [closes] { ++*closes; };
    return popup;
  }
  // Stands for a scene: each frame it hands the back key to the popups or does its default.
  struct SceneWatcher : eng::Node {
    int defaults = 0;
    void Update(float) override {
      // The default counts only when no popup took the key, so defaults tells whether a release
      // fell through to the scene.
      LumPopup::HandleBackKey([this] { ++defaults; });
    }
  };

  eng::Node* layer = nullptr;
  SceneWatcher* sceneWatcher = nullptr;
};

TEST_F(PopupTest, BackKeyActsOnTheTopmostPopupOnlyThenFallsToTheScene) {
  int firstCloses = 0, secondCloses = 0;
  OpenSimple(&firstCloses);
  OpenSimple(&secondCloses);
  Frames(1);
  ASSERT_EQ(LumPopup::GetPopupCount(), 2);

  // The popup opened last is on top, so the second one goes first and the one below keeps its
  // place for the next release.
  PressBack();
  EXPECT_EQ(secondCloses, 1);
  EXPECT_EQ(firstCloses, 0);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
  EXPECT_EQ(sceneWatcher->defaults, 0);

  PressBack();
  EXPECT_EQ(firstCloses, 1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(sceneWatcher->defaults, 0);

  PressBack();  // no popup left: the scene's own default
  EXPECT_EQ(sceneWatcher->defaults, 1);
  EXPECT_EQ(secondCloses + firstCloses, 2);
}

TEST_F(PopupTest, OneBackReleaseIsHandledOnceHoweverManyCallersAsk) {
  int firstCloses = 0, secondCloses = 0;
  OpenSimple(&firstCloses);
  OpenSimple(&secondCloses);
  // Both watchers ask within the same frame. If the release were not used up by the first, the
  // second would go on to close the popup below.
  eng::Engine::Get().SceneRoot()->Add<SceneWatcher>();  // a second caller in the same scene
  Frames(1);
  PressBack();
  EXPECT_EQ(secondCloses, 1);
  EXPECT_EQ(firstCloses, 0);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
}

TEST_F(PopupTest, ClosingAnimationKeepsThePopupStackedUntilItsLastFrame) {
  int closes = 0;
  ExitPopup* exit = LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, layer);
  ASSERT_NE(exit, nullptr);
  exit->onClose = [&closes] { ++closes; };
  Frames(20);  // opening done
  // The reference turns false once the node is gone, which the raw pointer cannot show.
  eng::NodeRef<eng::Node> ref(exit);

  PressBack();
  EXPECT_TRUE(exit->GetAnimator()->IsPlaying(ExitPopup::kCloseState));
  // 5 frames are about 0.08 seconds, so the second release arrives while the closing animation
  // still runs.
  Frames(5);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
  PressBack();  // restarts the closing animation, still one popup and no onClose yet
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
  // 0.25 seconds come to about 15 frames, counted from the restart. onClose runs once although the
  // animation was started twice.
  Frames(int(0.25f / kFrame));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_FALSE(ref);
}

TEST_F(PopupTest, SceneChangeDropsPopupsWithoutRunningOnClose) {
  // The new scene builds nothing, so a popup count of zero afterwards comes from the drop alone.
  eng::Engine::Get().RegisterScene("Other", [](eng::Node*) {});
  int closes = 0;
  // One popup closes at once and the other through an animation; neither may report a close when
  // its scene goes away.
  OpenSimple(&closes);
  ExitPopup* exit = LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, layer);
  exit->onClose = [&closes] { ++closes; };
  Frames(1);
  ASSERT_EQ(LumPopup::GetPopupCount(), 2);
  ASSERT_TRUE(eng::Engine::Get().LoadSceneNow("Other"));
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(closes, 0);
}

TEST_F(PopupTest, PopupIsCountedFromItsFirstFrameAndReported) {
  ExitPopup* exit = LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, layer);
  ASSERT_NE(exit, nullptr);
  // Create returns a finished node with its name and parent, but the popup joins the stack in its
  // first frame. Code that counts right after Create does not see it yet.
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(exit->Name(), "ExitPopup");
  EXPECT_EQ(exit->Parent(), layer);
  Frames(1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 1);
  // Registration lays the popup over its whole parent.
  EXPECT_EQ(exit->WorldRect().size.x, layer->WorldRect().size.x);
  EXPECT_EQ(exit->WorldRect().size.y, layer->WorldRect().size.y);
  // Taking the records also empties them, so the second check further down can only find what the
  // second Create reports.
  auto records = Analytics::TakeRecords();
  bool reported = std::any_of(records.begin(), records.end(),
                              [](const auto& r) { return r.value("name", "") == "ShowPopup_ExitPopup"; });
  EXPECT_TRUE(reported);

  // Asked for as the base class, it is still reported by its own.
  ASSERT_NE(LumPopup::Create<LumPopup>(TemplatePool::POPUP_EXIT, layer), nullptr);
  // No frame ran in between: the report is made by Create itself, not when the popup registers.
  records = Analytics::TakeRecords();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const auto& r) { return r.value("name", "") == "ShowPopup_ExitPopup"; }));
}

TEST_F(PopupTest, CreateFailsCleanly) {
  struct Case {
    const char* slot;
    bool withParent;
    const char* logged;
  };
  // One case for each way to fail: an unknown slot, a template whose popup is of another type, and
  // a missing parent. All of them return null and log a line that names the cause.
  const Case cases[] = {
      {"NO_SUCH_SLOT", true, "NO_SUCH_SLOT"},
      {TemplatePool::POPUP_EXIT, true, "has no TermPopup"},  // the template carries another popup
      {TemplatePool::POPUP_TERM, false, "no parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    eng::logsink::Clear();
    EXPECT_EQ(LumPopup::Create<TermPopup>(c.slot, c.withParent ? layer : nullptr), nullptr);
    EXPECT_TRUE(LogHas(c.logged));
  }
  // A popup left over by mistake would register in this frame and be counted.
  Frames(1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(layer->ChildCount(), 0u);  // the copy without a TermPopup is gone again
}

TEST_F(PopupTest, CloseTwiceRunsOnCloseOnce) {
  int closes = 0;
  SimplePopup* popup = OpenSimple(&closes);
  Frames(1);
  // Both calls fall in the same frame, while the pointer is still good. The second must find the
  // popup closed and do nothing.
  popup->Close();
  popup->Close();
  EXPECT_TRUE(popup->IsClosed());
  EXPECT_FALSE(popup->ActiveSelf());
  // onClose must not run again when the popup is cleared away, so the count is read after a frame.
  Frames(1);
  EXPECT_EQ(closes, 1);
}

TEST_F(PopupTest, TermsCloseOnlyWhenBothBoxesAreTicked) {
  struct Case {
    std::vector<int> taps;
    bool closed;
  };
  // A tap ticks a box and never unticks it: after {1, 1} the first box is still ticked and the
  // popup stays open. The order of the two boxes does not matter.
  const Case cases[] = {{{1}, false}, {{2}, false}, {{1, 1}, false}, {{1, 2}, true}, {{2, 1}, true}};
  for (const Case& c : cases) {
    // The cases share one store, and an accepted case leaves the key behind, which would spoil the
    // HasKey check of the next.
    eng::Prefs().DeleteKey(Define::IS_TERM_ACCEPT);
    TermPopup* terms = LumPopup::Create<TermPopup>(TemplatePool::POPUP_TERM, layer);
    ASSERT_NE(terms, nullptr);
    Frames(1);
    for (int tap : c.taps) {
      auto* row = dynamic_cast<eng::ui::Button*>(terms->FindByName(tap == 1 ? "btnCheck1" : "btnCheck2"));
      // The cast gives null both for a missing node and for one that is not a button.
      ASSERT_NE(row, nullptr);
      row->Click();
    }
    EXPECT_EQ(terms->IsClosed(), c.closed);
    EXPECT_EQ(eng::Prefs().HasKey(Define::IS_TERM_ACCEPT), c.closed);
    EXPECT_EQ(terms->check1->ActiveSelf(), terms->isCheck1);
    EXPECT_EQ(terms->isCheck1, std::count(c.taps.begin(), c.taps.end(), 1) > 0);
    if (c.closed) {
      EXPECT_EQ(eng::Prefs().GetInt(Define::IS_TERM_ACCEPT), 1);
    } else {
      PressBack();  // the back key never closes it
      EXPECT_FALSE(terms->IsClosed());
      EXPECT_FALSE(eng::Prefs().HasKey(Define::IS_TERM_ACCEPT));
      // Takes the popup away without accepting the terms, so the next case starts from an empty
      // stack.
      terms->Destroy();
    }
    Frames(1);
    EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  }
  EXPECT_EQ(sceneWatcher->defaults, 0);
}

TEST_F(PopupTest, SimplePopupWithBackDisabledIgnoresTheBackKeyButNotItsCloseButton) {
  // events starts at -1 because 0 is a real result, the index of the first button.
  int closes = 0, events = -1;
  SimplePopup* popup = OpenSimple(&closes);
  popup->backButtonEnabled = false;
  popup->onRunEvent = [&events](int i) { events = i; };
  Frames(1);
  PressBack();
  EXPECT_FALSE(popup->IsClosed());
  EXPECT_EQ(sceneWatcher->defaults, 0);  // the popup took the key, even though it ignored it
  // An event button reports its index and leaves the popup open; closing is up to whoever set
  // onRunEvent.
  dynamic_cast<eng::ui::Button*>(popup->FindByName("btnEvent0"))->Click();
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(popup->IsClosed());
  dynamic_cast<eng::ui::Button*>(popup->FindByName("btnClose"))->Click();
  EXPECT_TRUE(popup->IsClosed());
  EXPECT_EQ(closes, 1);
}

TEST_F(PopupTest, TutorialRetryRestartsAndRunsTheCallersCloseOnce) {
  int closes = 0;
  TutorialPopup* first = LumPopup::Create<TutorialPopup>(TemplatePool::POPUP_TUTORIAL, layer);
  ASSERT_NE(first, nullptr);
  first->onClose = [&closes] { ++closes; };
  Frames(1);
  ASSERT_GE(first->PageCount(), 3);
  // Starts from page 0, so one click fewer than there are pages reaches the last, where the retry
  // button shows.
  for (int i = 1; i < first->PageCount(); ++i) dynamic_cast<eng::ui::Button*>(first->FindByName("btnNext"))->Click();
  EXPECT_EQ(first->Page(), first->PageCount() - 1);
  EXPECT_TRUE(first->FindByName("btnRetry")->ActiveSelf());
  PressBack();  // does nothing
  EXPECT_FALSE(first->IsClosed());

  dynamic_cast<eng::ui::Button*>(first->FindByName("btnRetry"))->Click();
  EXPECT_TRUE(first->IsClosed());
  // Retry hands onClose on to the new popup. Running it here would tell the caller that the
  // tutorial is over while it starts again.
  EXPECT_EQ(closes, 0);
  // The new popup registers in this frame and the old one has left the stack, so the count is one
  // and back() is the new popup.
  Frames(1);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  auto* second = dynamic_cast<TutorialPopup*>(LumPopup::listPopup.back());
  ASSERT_NE(second, nullptr);
  // Compares addresses without looking into first, which may be gone by now.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Parent(), layer);
  EXPECT_EQ(second->Page(), 0);
  dynamic_cast<eng::ui::Button*>(second->FindByName("btnClose"))->Click();
  Frames(1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
}

TEST_F(PopupTest, ExitButtonQuitsTheApp) {
  ExitPopup* exit = LumPopup::Create<ExitPopup>(TemplatePool::POPUP_EXIT, layer);
  Frames(1);
  EXPECT_FALSE(eng::Engine::Get().QuitRequested());
  dynamic_cast<eng::ui::Button*>(exit->FindByName("btnExit"))->Click();
  // Quitting is a request the engine records, so the test can read it and go on.
  EXPECT_TRUE(eng::Engine::Get().QuitRequested());
}

}  // namespace
