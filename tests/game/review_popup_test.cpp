/*
 * Checks when the review prompt comes due and what its popup does once it is open. StartApp plays
 * a fresh run of the app: engine, singletons and remote configuration start over while the stored
 * preferences stay, which lets a test carry a saved review id into a later run. The popup tests go
 * through Open, choose stars and submit or close, then ask LumNative how many reviews were
 * requested and which page was opened. Configuration file, settings and review outcome are shared
 * by the whole process, so TearDown puts them back.
 */
#include "services/ReviewPopup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/ConfigManager.h"
#include "services/LumNative.h"
#include "services/ReviewGate.h"
#include "services/ServiceTemplates.h"
#include "shell/TemplatePool.h"

namespace fs = std::filesystem;

namespace {

class ReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the XXXXXX in place, so the string must not be
    // const. If it fails, folder_ stays empty and the test stops.
    std::string pattern = (fs::temp_directory_path() / "voltara_review_XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    ASSERT_FALSE(folder_.empty());
    // Opened here and not in StartApp; otherwise a second run would lose the saved values.
    eng::Prefs().OpenInMemory();
    StartApp("");
    // Registered once: tests that call StartApp again rely on the templates outliving
    // Engine::Reset.
    RegisterServiceTemplates();
    DeploymentSettings settings;
    settings.storePageLink = "https://store.example/voltara";
    Define::SetSettings(settings);
    LumNative::SetReviewOutcome("success");
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    LumSingletonSlots::ClearAll();
    ConfigManager::UseFile("");
    LumNative::SetReviewOutcome("success");
    Define::SetSettings(DeploymentSettings{});
    fs::remove_all(folder_);
  }
  // A fresh app run on the same player data, with this remote configuration file content.
  void StartApp(const std::string& remote) {
    eng::Engine::Reset();
    // With the slots cleared, Instance() builds a new ConfigManager, which reads the file named by
    // UseFile. UseFile must therefore come before it.
    LumSingletonSlots::ClearAll();
    std::string path;
    if (!remote.empty()) {
      path = folder_ + "/remote_config.json";
      // The stream is a temporary, so the file is written out and closed at the end of this line,
      // before anything reads it.
      std::ofstream(path) << remote;
    }
    ConfigManager::UseFile(path);
    ConfigManager* config = ConfigManager::Instance();
    // The fetch finishes over some frames. The limit of 60, one second, turns a fetch that never
    // ends into a failure instead of a hang.
    for (int i = 0; i < 60 && !config->IsFetchDone(); ++i) Frames(1);
    ASSERT_TRUE(config->IsFetchDone());
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(1.0f / 60);
  }
  ReviewPopup* Open() {
    auto* popup = LumPopup::Create<ReviewPopup>(TemplatePool::POPUP_REVIEW, eng::Engine::Get().SceneRoot());
    // The popup joins the stack in its first frame. A failed Create comes back as null, which
    // callers check.
    Frames(1);
    return popup;
  }
  static bool Lit(ReviewPopup* popup, int star) {
    eng::Node* on = popup->FindPath("Panel/Stars/btnStar" + std::to_string(star) + "/imgOn");
    // A missing star counts as dark, so checks for lit stars also prove that the nodes exist.
    return on && on->ActiveSelf();
  }
  std::string folder_;
};

TEST_F(ReviewTest, WithTheDefaultsThePromptOpensAfterTheSixthGameOnlyOnce) {
  struct Step {
    int playCount;
    bool shows;
  };
  // All steps share one store. 5 games are not enough and 6 are; from then on the saved id holds
  // the prompt back, however many games follow.
  const std::vector<Step> steps = {{0, false}, {5, false}, {6, true}, {6, false}, {7, false}, {40, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.playCount);
    GameData::Instance()->SetPlayCount(s.playCount);
    // IsDue is asked first because ShouldShow notes the prompt as shown, after which IsDue would
    // be false.
    EXPECT_EQ(ReviewGate::IsDue(), s.shows);
    EXPECT_EQ(ReviewGate::ShouldShow(), s.shows);
  }
  EXPECT_EQ(eng::Prefs().GetInt(Define::REVIEW_POPUP_ID), 1);
}

TEST_F(ReviewTest, ANewRemoteReviewIdReArmsThePromptOnce) {
  GameData::Instance()->SetPlayCount(10);
  eng::Prefs().SetInt(Define::REVIEW_POPUP_ID, 1);  // prompted for id 1 on an earlier run
  EXPECT_FALSE(ReviewGate::ShouldShow());

  // The store still holds id 1, so the remote id 2 counts as a new prompt. Showing it saves 2, and
  // the next call is refused.
  StartApp(R"({"fetch":"success","values":{"REVIEW_POPUP_ID":2}})");
  EXPECT_TRUE(ReviewGate::ShouldShow());
  EXPECT_EQ(eng::Prefs().GetInt(Define::REVIEW_POPUP_ID), 2);
  EXPECT_FALSE(ReviewGate::ShouldShow());

  // A remote level raises the bar: 10 games are not more than 12.
  StartApp(R"({"fetch":"success","values":{"REVIEW_POPUP_ID":3,"REVIEW_POPUP_LEVEL":12}})");
  // Id 3 is new against the saved 2, so the level alone holds the prompt back.
  EXPECT_FALSE(ReviewGate::ShouldShow());
}

TEST_F(ReviewTest, ChoosingStarsLightsThemAndShowsTheSubmitButton) {
  ReviewPopup* popup = Open();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Name(), "ReviewPopup");
  ASSERT_NE(popup->btnSubmit, nullptr);
  EXPECT_FALSE(popup->btnSubmit->ActiveSelf());
  auto* star3 = dynamic_cast<eng::ui::Button*>(popup->FindPath("Panel/Stars/btnStar3"));
  ASSERT_NE(star3, nullptr);
  star3->Click();
  EXPECT_EQ(popup->star, 3);
  EXPECT_TRUE(popup->btnSubmit->ActiveSelf());
  EXPECT_TRUE(popup->animStar->IsPlaying("Review Stars 3"));
  EXPECT_TRUE(popup->finger->ActiveSelf());
  // The stars are lit by an animation, so they are read after 30 frames, half a second.
  Frames(30);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Lit(popup, i), i <= 3) << i;

  popup->OnClickStar(5);
  // The finger shows for 3 stars and is hidden for 5.
  EXPECT_FALSE(popup->finger->ActiveSelf());
  Frames(30);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(Lit(popup, i)) << i;
  popup->OnClickStar(2);  // choosing fewer again dims the rest
  Frames(30);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Lit(popup, i), i <= 2) << i;
}

struct SubmitCase {
  const char* name;
  int stars;
  const char* outcome;
  int requests;
  bool storePage;
};

TEST_F(ReviewTest, SubmittingClosesAndOnlyFiveStarsAskForAReview) {
  const std::vector<SubmitCase> cases = {
      {"four stars", 4, "success", 0, false},
      {"five stars", 5, "success", 1, false},
      {"five stars, flow unavailable", 5, "request-fail", 1, true},
      {"five stars, flow failed", 5, "launch-fail", 1, true},
  };
  for (const SubmitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new run for each case gives a LumNative whose request count and last address start empty.
    StartApp("");
    LumNative::SetReviewOutcome(c.outcome);
    ReviewPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    int closed = 0;
    popup->onClose = [&] { ++closed; };
    popup->OnClickStar(c.stars);
    popup->btnSubmit->Click();
    // onClose has run by the end of the click, without waiting for a closing animation.
    EXPECT_EQ(closed, 1);
    Frames(5);
    LumNative* native = LumNative::Instance();
    EXPECT_EQ(native->ReviewStandIn().Requests(), c.requests);
    // The store page stands in for a review flow that failed. Both failures still count as one
    // request.
    EXPECT_EQ(native->LastOpenedUrl(), c.storePage ? "https://store.example/voltara" : "");
    EXPECT_EQ(LumPopup::GetPopupCount(), 0);
  }
}

TEST_F(ReviewTest, CloseAndBackPlayTheClosingAnimationFirst) {
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "back key" : "close button");
    ReviewPopup* popup = Open();
    ASSERT_NE(popup, nullptr);
    int closed = 0;
    popup->onClose = [&] { ++closed; };
    if (back) {
      // Goes straight to the stack, without a key release or a scene that asks for it.
      LumPopup::BackButtonPressed();  // the stack hands the back key to the topmost popup
    } else {
      dynamic_cast<eng::ui::Button*>(popup->FindPath("Panel/btnClose"))->Click();
    }
    EXPECT_TRUE(popup->animPopup->IsPlaying(ReviewPopup::kCloseState));
    EXPECT_EQ(closed, 0);
    // Half a second lets the animation end. It also clears the stack, so the popup of the next
    // round is the topmost one.
    Frames(30);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(LumNative::Instance()->ReviewStandIn().Requests(), 0);
  }
}

}  // namespace
