// Reward flights and the floating score text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/text.h"
#include "play_field/EffectManager.h"
#include "play_field/EffectTemplates.h"
#include "play_field/ScoreText.h"
#include "shell/TemplatePool.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The layer holds the pictures in flight and the target stands for the counter they fly to, where
// each landing leaves a spark.
class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    // The effects are built from registered templates, so this has to come before anything is
    // shown.
    RegisterEffectTemplates();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("uiEffect");
    layer->FillParent();
    target = eng::Engine::Get().SceneRoot()->Add<eng::Node>("iconCoin");
    target->position = {-250, 560};
    target->size = {60, 60};
  }
  void TearDown() override { eng::Engine::Shutdown(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  int Flying(const std::string& name = "EffectCoinFly") const {
    int n = 0;
    // Destroyed children are skipped, so a picture that has landed does not count even if it is
    // still listed under the layer.
    for (size_t i = 0; i < layer->ChildCount(); ++i) n += layer->Child(i)->Name() == name && !layer->Child(i)->IsDestroyed();
    return n;
  }
  int Sparks() const {
    int n = 0;
    for (size_t i = 0; i < target->ChildCount(); ++i) n += target->Child(i)->Name() == "EffectCoinFlySpark";
    return n;
  }

  eng::Node* layer = nullptr;
  eng::Node* target = nullptr;
};

TEST_F(EffectsTest, EveryKindStartsAtOnceWithoutDelay) {
  struct Case {
    // The five functions share one signature, so a plain function pointer lets them run through
    // one loop. The last two arguments are the start position and the delay in seconds.
    void (*show)(eng::Node*, eng::Node*, eng::Vec2, float);
    const char* name;
  };
  const Case cases[] = {{EffectManager::ShowCoinFly, "EffectCoinFly"},
                        {EffectManager::ShowHammerFly, "EffectHammerFly"},
                        {EffectManager::ShowRocketHFly, "EffectRocketHFly"},
                        {EffectManager::ShowRocketVFly, "EffectRocketVFly"},
                        {EffectManager::ShowFreezeFly, "EffectFreezeFly"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show(layer, target, {100, -200}, 0);
    // Counted by the name of this kind, because pictures of the earlier cases are still in flight
    // on the same layer.
    ASSERT_EQ(Flying(c.name), 1);  // in the same frame, before any update
    eng::Node* picture = layer->FindByName(c.name);
    EXPECT_NEAR(picture->WorldPosition().x, 100, 0.01);
    EXPECT_NEAR(picture->WorldPosition().y, -200, 0.01);
  }
  // About 84 frames, a little longer than one flight. All pictures have left the layer by then,
  // while the five sparks, one per flight, are still on the target.
  Frames(int(1.4f / kFrame));
  EXPECT_EQ(layer->ChildCount(), 0u);
  EXPECT_EQ(Sparks(), 5);
}

TEST_F(EffectsTest, BurstOfTenEndsTwoPointTwoSecondsAfterTheCallOnRealTime) {
  eng::Engine::Get().timeScale = 0.25f;  // flights ignore the game's time scale
  // The delays run from 0 to 0.9 seconds, so only the first picture is there at once. At 0.95
  // seconds all ten are flying and none has landed yet. With a flight of 1.3 seconds the last one
  // lands at 0.9 + 1.3 = 2.2.
  for (int i = 0; i < 10; ++i) EffectManager::ShowCoinFly(layer, target, {float(i * 10), 0}, 0.1f * i);
  EXPECT_EQ(Flying(), 1);
  Frames(int(0.95f / kFrame));
  EXPECT_EQ(Flying(), 10);
  int landed = 0;
  double lastLanding = 0;
  // All starts lie before this loop, so a drop in the count can only be a landing and is not
  // hidden by a new picture. If flights followed the time scale of 0.25, they would not end within
  // these three seconds.
  for (int frame = int(0.95f / kFrame); frame < int(3.0f / kFrame); ++frame) {
    int before = Flying();
    Frames(1);
    if (Flying() < before) {
      landed += before - Flying();
      lastLanding = eng::Engine::Get().RealTime();
    }
  }
  EXPECT_EQ(landed, 10);
  EXPECT_NEAR(lastLanding, 2.2, 2.5 * kFrame);
}

TEST_F(EffectsTest, MovedTargetIsNotFollowed) {
  const eng::Vec2 start{0, -300};
  const eng::Vec2 destination = target->WorldPosition();
  EffectManager::ShowCoinFly(layer, target, start, 0);
  // The reference turns false when the picture is gone, which the loop below relies on; a plain
  // pointer could not tell.
  eng::NodeRef<eng::Node> picture(layer->FindByName("EffectCoinFly"));
  Frames(2);
  target->position = {300, 0};  // the counter moves after the flight began
  // Together with the two frames before, this reaches about 1.28 seconds, just short of the
  // landing at 1.3.
  Frames(int(1.25f / kFrame));
  ASSERT_TRUE(picture);
  // Fine steps up to the landing, to see where the picture was last.
  eng::Vec2 last = picture->WorldPosition();
  while (picture) {
    last = picture->WorldPosition();
    // Steps of half a millisecond, so the last position read lies right before the landing and can
    // be compared with the old destination within 3 units.
    eng::Engine::Get().Frame(0.0005f);
  }
  EXPECT_NEAR(last.x, destination.x, 3);
  EXPECT_NEAR(last.y, destination.y, 3);
  EXPECT_EQ(Sparks(), 1);  // the spark still goes to the counter
}

TEST_F(EffectsTest, SparkAndScoreTextRemoveThemselves) {
  eng::Node* spark = TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_COIN_FLY_SPARK, target);
  eng::Node* made = TemplatePool::Instance()->Instantiate(TemplatePool::GAME_SCORE, layer);
  auto* score = dynamic_cast<ScoreText*>(made);
  ASSERT_NE(score, nullptr);
  ASSERT_NE(score->txtScore, nullptr);
  score->txtScore->SetText("+64");
  // Placed at the merge after it is built, as the board does: it rises from there.
  score->position = {120, -300};
  // Read after the position is set, since the rise is measured from here: straight up, between 30
  // and 90 units after half a second.
  const eng::Vec2 placed = score->txtScore->WorldPosition();
  eng::NodeRef<eng::Node> sparkRef(spark), scoreRef(score);
  Frames(int(0.5f / kFrame));
  EXPECT_TRUE(scoreRef);
  EXPECT_EQ(score->txtScore->WorldPosition().x, placed.x);
  EXPECT_GT(score->txtScore->WorldPosition().y, placed.y + 30);  // rising
  EXPECT_LT(score->txtScore->WorldPosition().y, placed.y + 90);
  // Brings the total to about 1.1 seconds, past the life of both the spark and the score text.
  Frames(int(0.6f / kFrame));
  EXPECT_FALSE(sparkRef);
  EXPECT_FALSE(scoreRef);
}

// A finished score text is kept and shown again: the same pop, rise and fade from where it
// enters, with the new number on it and on its shadow.
TEST_F(EffectsTest, AFinishedScoreTextIsShownAgainFromTheStart) {
  auto show = [this](const std::string& number) {
    auto* score = dynamic_cast<ScoreText*>(TemplatePool::Instance()->Instantiate(TemplatePool::GAME_SCORE, layer));
    if (score && score->txtScore) score->txtScore->SetText(number);
    return score;
  };
  struct Look {
    float scale, y, alpha;
  };
  // Records scale, height and alpha before each frame until the text leaves the scene. The
  // reference clears then, although the object itself is kept for the next showing. The limit of
  // 120 frames ends the loop if the text never leaves.
  auto life = [this](ScoreText* score) {
    std::vector<Look> looks;
    eng::NodeRef<eng::Node> ref(score);
    for (int i = 0; i < 120 && ref; ++i) {
      looks.push_back({score->scale.x, score->position.y, score->alpha});
      Frames(1);
    }
    return looks;
  };
  ScoreText* first = show("+8");
  ASSERT_NE(first, nullptr);
  auto* shadow = dynamic_cast<eng::ui::Text*>(first->FindByName("txtShadow"));
  ASSERT_NE(shadow, nullptr);
  // One frame before the recording, here and in the second showing, so that both lists start at
  // the same age.
  Frames(1);
  EXPECT_EQ(shadow->GetText(), "+8");
  const std::vector<Look> firstLife = life(first);
  // Guards the comparison below, which would prove nothing with an empty or very short list.
  ASSERT_GT(firstLife.size(), 40u);
  ASSERT_LT(firstLife.size(), 120u);  // it ended and left

  ScoreText* second = show("+16");
  // Because the object is the same, the shadow pointer found in the first showing is still the
  // right one to read.
  ASSERT_EQ(second, first);  // the same object, kept
  Frames(1);
  EXPECT_EQ(shadow->GetText(), "+16");
  const std::vector<Look> secondLife = life(second);
  // Must be fatal, because the loop indexes both lists by the length of the first.
  ASSERT_EQ(secondLife.size(), firstLife.size());
  for (size_t i = 0; i < firstLife.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    // Exact comparison works since both showings take the same frame steps from the same start.
    // Anything left over from the first end, such as a faded alpha, would already differ at frame
    // 0.
    EXPECT_EQ(secondLife[i].scale, firstLife[i].scale);
    EXPECT_EQ(secondLife[i].y, firstLife[i].y);
    EXPECT_EQ(secondLife[i].alpha, firstLife[i].alpha);
  }
}

}  // namespace
