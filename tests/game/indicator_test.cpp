// The overlay: the scene fade, the busy spinner that swallows taps, and the floating message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/ui/button.h"
#include "platform/VideoAdOverlay.h"
#include "shell/Indicator.h"
#include "shell/LumPopup.h"
#include "shell/MusicManager.h"
#include "shell/ShellTemplates.h"
#include "shell/SimplePopup.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::Prefs().OpenInMemory();
    RegisterShellTemplates();
    eng::logsink::Clear();
    eng::Engine& e = eng::Engine::Get();
    e.RegisterScene("First", [this](eng::Node* root) { sceneBuilds.push_back("First"); root->Add<eng::Node>("firstMarker"); });
    e.RegisterScene("Second", [this](eng::Node* root) { sceneBuilds.push_back("Second"); root->Add<eng::Node>("secondMarker"); });
    e.LoadSceneNow("First");
    sceneBuilds.clear();
    indicator = Indicator::Instance();
  }
  void TearDown() override { eng::Engine::Shutdown(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  int FramesFor(double seconds) const { return int(seconds / kFrame + 0.5); }

  std::vector<std::string> sceneBuilds;
  Indicator* indicator = nullptr;
};

TEST_F(IndicatorTest, CreatedHiddenAndDrawnAboveEverything) {
  EXPECT_FALSE(indicator->IsBusy());
  EXPECT_FALSE(indicator->IsFading());
  EXPECT_EQ(indicator->Message(), "");
  MusicManager::Instance();  // a service made later lands after the overlay...
  Frames(1);
  eng::Node* persistent = eng::Engine::Get().PersistentRoot();
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 1), indicator);  // ...and the overlay moves back on top
  // Long after, with the order untouched since: a new sibling and a sibling moved above it.
  Frames(30);
  persistent->Add<eng::Node>("late");
  Frames(1);
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 1), indicator);
  Frames(30);
  persistent->Child(0)->SetAsLastSibling();
  Frames(1);
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 1), indicator);
}

// The window's stand-in video covers the overlay too: callers show the busy spinner just as they
// start a video, and the spinner must neither draw on the video nor take its close button's tap.
TEST_F(IndicatorTest, APlayingVideoStaysAboveTheSpinner) {
  indicator->Show(true);
  auto* video = eng::Engine::Get().PersistentRoot()->Add<VideoAdOverlay>(5.0f);
  bool closed = false;
  video->onClosed = [&closed] { closed = true; };
  MusicManager::Instance();  // a service made after the video
  Frames(2);
  eng::Node* persistent = eng::Engine::Get().PersistentRoot();
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 1), video);
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 2), indicator);
  eng::Node* close = video->FindByName("btnClose");
  ASSERT_NE(close, nullptr);
  const eng::Vec2 at = close->WorldRect().center;
  EXPECT_EQ(eng::Engine::Get().HitTest(at), close);
  eng::Engine::Get().PointerDown(at);
  eng::Engine::Get().PointerUp(at);
  Frames(2);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(indicator->IsBusy());  // still up for its second; it comes back on top once the video is gone
  EXPECT_EQ(persistent->Child(persistent->ChildCount() - 1), indicator);
}

TEST_F(IndicatorTest, StandardFadeDarkensSwapsAndClears) {
  int callbacks = 0;
  indicator->cgFade->alpha = 1;  // callers sometimes show it fully first; the fade starts from 0
  indicator->cgFade->SetActive(true);
  indicator->FadeScene("Second", 0, 0, 1, 1, [&callbacks] { ++callbacks; });
  EXPECT_FLOAT_EQ(indicator->cgFade->alpha, 0.0f);
  EXPECT_TRUE(indicator->IsFading());

  Frames(FramesFor(0.25));
  EXPECT_NEAR(indicator->cgFade->alpha, 0.5f, 0.05f);
  Frames(FramesFor(0.25) + 1);
  EXPECT_FLOAT_EQ(indicator->cgFade->alpha, 1.0f);  // dark after 0.5 s
  Frames(FramesFor(0.5) - 3);
  EXPECT_EQ(eng::Engine::Get().ActiveScene(), "First");  // black, still the old scene
  Frames(4);
  EXPECT_EQ(eng::Engine::Get().ActiveScene(), "Second");  // swapped after 1 s
  EXPECT_EQ(sceneBuilds, std::vector<std::string>{"Second"});
  EXPECT_GT(indicator->cgFade->alpha, 0.9f);
  EXPECT_EQ(callbacks, 0);
  Frames(FramesFor(0.5) + 2);
  EXPECT_FALSE(indicator->IsFading());  // clear after 1.5 s
  EXPECT_FLOAT_EQ(indicator->cgFade->alpha, 0.0f);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(IndicatorTest, FadeRunsOnRealTime) {
  eng::Engine::Get().timeScale = 0;  // a stopped game clock does not hold the scene change
  indicator->FadeScene("Second");
  Frames(FramesFor(1.6));
  EXPECT_EQ(eng::Engine::Get().ActiveScene(), "Second");
  EXPECT_FALSE(indicator->IsFading());
}

TEST_F(IndicatorTest, UnknownSceneLogsClearsTheFadeAndStays) {
  indicator->FadeScene("Nowhere");
  Frames(FramesFor(2));
  EXPECT_EQ(eng::Engine::Get().ActiveScene(), "First");
  EXPECT_NE(eng::Engine::Get().FindActive("firstMarker"), nullptr);
  EXPECT_FALSE(indicator->IsFading());
  const auto& log = eng::logsink::All();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("Nowhere") != std::string::npos; }));
}

TEST_F(IndicatorTest, PopupsOfTheOldSceneLeaveTheStackDuringAFade) {
  int closes = 0;
  SimplePopup* popup = SimplePopup::Show(eng::Engine::Get().SceneRoot(), "T", "M", {"OK"});
  popup->onClose = [&closes] { ++closes; };
  Frames(1);
  ASSERT_EQ(LumPopup::GetPopupCount(), 1);
  indicator->FadeScene("Second");
  Frames(FramesFor(1.1));
  EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  EXPECT_EQ(closes, 0);
}

TEST_F(IndicatorTest, SpinnerAndFadeSwallowTaps) {
  int clicks = 0;
  auto* button = eng::Engine::Get().SceneRoot()->Add<eng::ui::Button>("btnBelow");
  button->size = {200, 200};
  button->AddListener([&clicks] { ++clicks; });
  auto tap = [this] {
    eng::Engine::Get().PointerDown({0, 0});
    eng::Engine::Get().PointerUp({0, 0});
    Frames(1);
  };
  struct Case {
    const char* what;
    bool black;
  };
  for (const Case& c : {Case{"spinner", false}, Case{"spinner with backdrop", true}}) {
    SCOPED_TRACE(c.what);
    indicator->Show(c.black);
    EXPECT_TRUE(indicator->IsBusy());
    EXPECT_EQ(indicator->imgBlack->ActiveSelf(), c.black);
    EXPECT_EQ(indicator->imgBlack->color.a, 50);
    tap();
    EXPECT_EQ(clicks, 0);
    indicator->Hide();
    tap();
    EXPECT_EQ(clicks, 1);
    clicks = 0;
  }
  indicator->FadeScene("Nowhere");
  Frames(5);
  tap();
  EXPECT_EQ(clicks, 0);
}

TEST_F(IndicatorTest, MessageDropsAndFadesOverItsDuration) {
  indicator->ShowMessage("Not enough coins", 1.0f);
  EXPECT_EQ(indicator->Message(), "Not enough coins");
  EXPECT_FLOAT_EQ(indicator->txtMessage->position.y, 0.0f);
  Frames(FramesFor(0.2));
  EXPECT_GT(indicator->txtMessage->position.y, 0.0f);  // the back-in easing rises first
  Frames(FramesFor(0.5));
  EXPECT_EQ(indicator->Message(), "Not enough coins");
  // A new message restarts from the centre.
  indicator->ShowMessage("Saved", 0.5f);
  EXPECT_FLOAT_EQ(indicator->txtMessage->position.y, 0.0f);
  EXPECT_FLOAT_EQ(indicator->txtMessage->alpha, 1.0f);
  Frames(FramesFor(0.5) + 2);
  EXPECT_EQ(indicator->Message(), "");
  EXPECT_NEAR(indicator->txtMessage->position.y, -100.0f, 0.01f);
}

}  // namespace
