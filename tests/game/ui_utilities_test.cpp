/*
 * Drives small UI helpers through a real engine, mostly in fixed steps of 1/60 s, and checks what
 * they leave behind in texts, anchors, animators and emitters. The fixture gives each of its tests
 * a fresh engine with one text in the scene. The number animations run through the shared
 * LumAnimation instance, so those tests also check that its lists are empty again afterwards.
 * Device values are global and have to be set before the node that reads them is added. The
 * LumMisc tests need no engine and only compare results with tables.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/ui/particle_emitter.h"
#include "engine/ui/text.h"
#include "shell/AnimateRandomly.h"
#include "shell/AnimatorHelper.h"
#include "shell/EventSystemDragModifier.h"
#include "shell/LumAnimation.h"
#include "shell/LumMisc.h"
#include "shell/LumSafeAreaUI.h"
#include "shell/ParticleShadowPlayer.h"

namespace {

class UiUtilitiesTest : public ::testing::Test {
 protected:
  // The engine is reset first because the text is added to the new scene root. The scene holds the
  // node; the fixture keeps only a plain pointer.
  void SetUp() override {
    eng::Engine::Reset();
    eng::Device().Detect();
    text = eng::Engine::Get().SceneRoot()->Add<eng::ui::Text>("txtCoin", "0");
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    // Tests overwrite global device fields such as the density and the safe area, so the device is
    // detected again before the next test.
    eng::Device().Detect();
  }
  // Expected values in the tests rest on this step: 0.2 s is 12 frames.
  static void Frame() { eng::Engine::Get().Frame(1.0f / 60); }
  // Runs frames until the text stops changing for a while, noting each new value and its time.
  std::vector<std::pair<double, std::string>> Watch(int frames) {
    // Each entry pairs the engine time after the frame with the new text. The text is compared
    // once a frame, so several changes within one frame would show as one.
    std::vector<std::pair<double, std::string>> seen;
    std::string last = text->GetText();
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (text && text->GetText() != last) {
        last = text->GetText();
        seen.emplace_back(eng::Engine::Get().Time(), last);
      }
    }
    return seen;
  }
  eng::ui::Text* text = nullptr;
};

TEST_F(UiUtilitiesTest, LargeCountUpAdvancesOnceAFrameAndEndsOnTheTarget) {
  // 600 steps do not fit one by one into 0.2 s, so each of the 12 frames adds 600 / 12 = 50.
  LumAnimation::Instance()->AnimateNumberUGUI(text, 0, 600, 0.2f, 0.0f, "N0");
  auto seen = Watch(30);
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, std::to_string(50 * (i + 1)));
  EXPECT_NEAR(seen.back().first, 0.2, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(LumAnimation::Instance()->RunningObjects().empty());
}

TEST_F(UiUtilitiesTest, SmallCountUpStepsByOneEveryInterval) {
  // Five steps in 0.2 s leave 0.04 s for each, longer than a frame, so the count moves by one and
  // waits in between.
  LumAnimation::Instance()->AnimateNumberUGUI(text, 0, 5, 0.2f, 0.0f, "N0");
  auto seen = Watch(60);
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].second, std::to_string(i + 1));
    // 0.04 s apart, give or take the frame the wait ends in.
    if (i > 0) {
      // 0.04 s is 2.4 frames, so a gap lasts two or three frames, 0.033 s or 0.05 s, both within
      // one frame of the target.
      EXPECT_NEAR(seen[i].first - seen[i - 1].first, 0.04, 1.0 / 60 + 1e-6);
    }
  }
}

TEST_F(UiUtilitiesTest, CountsDownAndWaitsForTheDelayWithoutGroupSeparators) {
  // A separator is set on purpose: the expected 10500 shows that the count does not use it.
  eng::Device().groupSeparator = ",";
  LumAnimation::Instance()->AnimateNumberUGUI(text, 12000, 3000, 0.1f, 0.5f, "N0");
  // 25 frames are about 0.42 s of the 0.5 s delay. The start value 12000 is not written in
  // advance, so the text still reads 0.
  for (int i = 0; i < 25; ++i) Frame();  // still inside the delay
  EXPECT_EQ(text->GetText(), "0");
  auto seen = Watch(60);
  ASSERT_FALSE(seen.empty());
  // 0.1 s is 6 frames, and (3000 - 12000) / 6 = -1500, so the first value seen is 10500.
  EXPECT_EQ(seen.front().second, "10500");  // step -1500 per frame
  EXPECT_EQ(seen.back().second, "3000");
}

TEST_F(UiUtilitiesTest, EqualValuesLeaveTheTextAlone) {
  text->SetText("keep");
  LumAnimation::Instance()->AnimateNumberUGUI(text, 40, 40, 0.2f, 0.0f, "N0");
  // With nothing to count, no run is registered and the text is not even rewritten as 40.
  EXPECT_TRUE(LumAnimation::Instance()->RunningObjects().empty());
  Watch(10);
  EXPECT_EQ(text->GetText(), "keep");
}

TEST_F(UiUtilitiesTest, ASecondCountUpReplacesTheFirst) {
  // Table: the second starts while the first waits between steps (small counts) or every frame.
  struct Case {
    int firstTo, secondFrom, secondTo;
  };
  // The pairs cover small after small, a count down after a large count, and large after small. In
  // the last one, 997 does not divide evenly over 12 frames, yet the count must still end exactly
  // on 1000.
  for (const Case& c : {Case{5, 2, 9}, Case{600, 100, 40}, Case{5, 3, 1000}}) {
    SCOPED_TRACE(c.secondTo);
    text->SetText("0");
    LumAnimation* anim = LumAnimation::Instance();
    anim->AnimateNumberUGUI(text, 0, c.firstTo, 0.2f, 0.0f, "N0");
    for (int i = 0; i < 4; ++i) Frame();
    anim->AnimateNumberUGUI(text, c.secondFrom, c.secondTo, 0.2f, 0.0f, "N0");
    // The replaced run stays listed until it notices that it has to stop. Until then both runs are
    // registered and one entry is marked for stopping.
    EXPECT_EQ(anim->RunningObjects().size(), 2u);
    EXPECT_EQ(anim->KillObjects().size(), 1u);
    auto seen = Watch(90);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().second, std::to_string(c.secondTo));
    // Both lists must drain, or a leftover mark could stop a later count on the same text.
    EXPECT_TRUE(anim->RunningObjects().empty());
    EXPECT_TRUE(anim->KillObjects().empty());
  }
}

TEST_F(UiUtilitiesTest, TheTextMayDisappearMidCount) {
  LumAnimation* anim = LumAnimation::Instance();
  anim->AnimateNumberUGUI(text, 0, 600, 0.2f, 0.0f, "N0");
  // One frame gets the count going, so the text disappears in the middle of a run.
  Frame();
  text->Destroy();
  text = nullptr;
  for (int i = 0; i < 30; ++i) Frame();  // no access to the deleted text (the sanitizers watch)
  // A new text is never taken for the old one, even when it lands at the same address.
  text = eng::Engine::Get().SceneRoot()->Add<eng::ui::Text>("txtCoin", "0");
  anim->AnimateNumberUGUI(text, 0, 3, 0.1f, 0.0f, "N0");
  // Had the old run been matched by address alone, the new count would have marked it for stopping
  // here.
  EXPECT_TRUE(anim->KillObjects().empty());
  auto seen = Watch(30);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().second, "3");
}

TEST(LumMiscTest, Ordinals) {
  // 11, 12 and 13 take "th", also after a hundred as in 111, while 21 and 121 go by their last
  // digit. Negative numbers get no suffix.
  const std::pair<int, const char*> cases[] = {
      {0, "0th"},     {1, "1st"},     {2, "2nd"},     {3, "3rd"},   {4, "4th"},     {11, "11th"},
      {12, "12th"},   {13, "13th"},   {21, "21st"},   {22, "22nd"}, {23, "23rd"},   {101, "101st"},
      {111, "111th"}, {112, "112th"}, {121, "121st"}, {-3, "-3"},   {-11, "-11"},   {1000, "1000th"}};
  for (const auto& [num, expected] : cases) EXPECT_EQ(LumMisc::ToOrdinal(num), expected) << num;
}

TEST(LumMiscTest, HashAndBase64Vectors) {
  // RFC 1321 and RFC 4648 test vectors, and non-ASCII text as UTF-8 bytes.
  EXPECT_EQ(LumMisc::Md5Sum(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(LumMisc::Md5Sum("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(LumMisc::Md5Sum("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(LumMisc::Md5Sum("\xED\x95\x9C"), "f7ad7dea32e2e9f801a2e8472e4089a5");
  // Three input bytes make four characters. One byte left over is padded with two signs, as in
  // "foob", and two bytes with one, as in "fooba".
  const std::pair<const char*, const char*> b64[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                     {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                     {"foobar", "Zm9vYmFy"}, {"\xED\x95\x9C", "7ZWc"}};
  for (const auto& [in, out] : b64) EXPECT_EQ(LumMisc::EncodeBase64(in), out);
}

TEST(LumMiscTest, BytesBecomeValidText) {
  // Each broken piece becomes U+FFFD, the bytes EF BF BD. A cut-off but so far valid start is
  // replaced once, as in E2 82 before x, while each byte of an overlong or surrogate form is
  // replaced separately. The string with a zero byte needs its explicit length, since a plain
  // literal would end there.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xED\x95\x9C\xEA\xB8\x80", "\xED\x95\x9C\xEA\xB8\x80"},  // Korean stays as it is
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xC3", "a\xEF\xBF\xBD"},                     // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LumMisc::ByteToString(in), out);
  EXPECT_EQ(LumMisc::ByteToString(std::vector<uint8_t>{'o', 'k'}), "ok");
}

TEST_F(UiUtilitiesTest, DragThresholdFollowsTheScreenDensity) {
  // The results fit a distance in centimetres, cut to whole pixels: 0.5 / 2.54 * 320 = 62.99 gives
  // 62.
  EXPECT_EQ(EventSystemDragModifier::ThresholdPixels(0.5f, 320.0f), 62);
  const std::pair<float, int> dpis[] = {{160.0f, 31}, {480.0f, 94}, {96.0f, 18}};
  for (const auto& [dpi, px] : dpis) EXPECT_EQ(EventSystemDragModifier::ThresholdPixels(0.5f, dpi), px) << dpi;

  // The density is set before the node is added, because the threshold is already applied when Add
  // returns.
  eng::Device().screenDpi = 320.0f;
  auto* modifier = eng::Engine::Get().SceneRoot()->Add<EventSystemDragModifier>();
  EXPECT_EQ(modifier->AppliedPixels(), 62);
  EXPECT_FLOAT_EQ(eng::Engine::Get().dragThreshold, 62.0f);  // no renderer: pixels are units

  auto renderer = eng::Renderer::CreateOffscreen(375, 667);  // half the reference size
  ASSERT_NE(renderer, nullptr);
  eng::Engine::Get().SetRenderer(renderer.get());
  // The new renderer changes the scale, so the threshold is applied again. It is kept in units: at
  // 0.5 pixels per unit, 62 pixels would be 124 units.
  modifier->ApplyThreshold();
  EXPECT_NEAR(eng::Engine::Get().dragThreshold, 62.0f / renderer->PixelsPerUnit(), 1e-3);
  // The engine holds only a plain pointer, so it must let go before the local renderer is
  // destroyed at the end of the test, ahead of TearDown.
  eng::Engine::Get().SetRenderer(nullptr);
}

TEST_F(UiUtilitiesTest, SafeAreaAnchorsOnlyWhenTheBottomIsInset) {
  eng::Device().SetScreenSize(1000, 2000);
  auto* full = eng::Engine::Get().SceneRoot()->Add<LumSafeAreaUI>("Full");
  EXPECT_EQ(full->anchorMin, eng::Vec2(0, 0));
  EXPECT_EQ(full->anchorMax, eng::Vec2(1, 1));

  // The rectangle is x, y, width, height with y counted from the top, while anchors count from the
  // bottom. 2000 - (100 + 1800) = 100 pixels remain below, so the lower anchor is 100 / 2000 =
  // 0.05 and the upper one 1 - 0.05 = 0.95.
  eng::Device().safeArea = {0, 100, 1000, 1800};  // 100 px notch at the top, 100 px bar below
  auto* inset = eng::Engine::Get().SceneRoot()->Add<LumSafeAreaUI>("Inset");
  EXPECT_FLOAT_EQ(inset->anchorMin.x, 0.0f);
  EXPECT_FLOAT_EQ(inset->anchorMin.y, 0.05f);
  EXPECT_FLOAT_EQ(inset->anchorMax.x, 1.0f);
  EXPECT_FLOAT_EQ(inset->anchorMax.y, 0.95f);

  // 200 + 1800 reaches the bottom edge at 2000, so no bottom inset remains and the top one is
  // ignored.
  eng::Device().safeArea = {0, 200, 1000, 1800};  // only the top inset: left as laid out
  auto* topOnly = eng::Engine::Get().SceneRoot()->Add<LumSafeAreaUI>("TopOnly");
  EXPECT_EQ(topOnly->anchorMax, eng::Vec2(1, 1));
}

TEST_F(UiUtilitiesTest, AnimateRandomlyPlaysOneOfItsStates) {
  eng::Node* object = eng::Engine::Get().SceneRoot()->Add<eng::Node>("Coin");
  eng::Animator* animator = object->EnsureAnimator();
  const std::vector<std::string> names = {"Idle A", "Idle B", "Idle C"};
  for (const std::string& n : names) {
    eng::AnimationClip clip;
    clip.name = n;
    clip.length = 1.0f;
    clip.loop = true;
    animator->AddState(clip);
  }
  std::set<std::string> played;
  for (uint64_t seed = 0; seed < 40; ++seed) {
    // Fixed seeds make the picks repeatable, and 40 of them give each of the three states ample
    // chance to appear.
    eng::Rng().Seed(seed);
    // The helper is added under the object and plays on that object's animator, starting by its
    // first frame.
    auto* helper = object->Add<AnimateRandomly>("AnimateRandomly", names);
    Frame();
    EXPECT_TRUE(animator->IsPlaying());
    played.insert(animator->CurrentState());
    helper->Destroy();
  }
  // Equal sets mean that each state was picked at least once and nothing else was played.
  EXPECT_EQ(played, std::set<std::string>(names.begin(), names.end()));
  // Nothing to play: nothing happens.
  animator->Stop();
  object->Add<AnimateRandomly>("Empty");
  Frame();
  EXPECT_FALSE(animator->IsPlaying());
}

TEST_F(UiUtilitiesTest, AnimatorHelperRemovesItsObjectOnTheClipEvent) {
  auto* effect = eng::Engine::Get().SceneRoot()->Add<AnimatorHelper>("EffectSpark");
  // The reference turns false once the node is gone, which a plain pointer could not show.
  eng::NodeRef<AnimatorHelper> ref(effect);
  // Another event must leave the object alive; only then does its removal after "Destroy" prove
  // anything.
  effect->OnAnimationEvent("PlaySound:Merge");
  Frame();
  EXPECT_TRUE(ref);
  effect->OnAnimationEvent("Destroy");
  Frame();
  EXPECT_FALSE(ref);
}

TEST_F(UiUtilitiesTest, ShadowEmittersReproduceTheirMainEmitters) {
  auto* player = eng::Engine::Get().SceneRoot()->Add<ParticleShadowPlayer>();
  auto* main = player->Add<eng::ui::ParticleEmitter>("Main");
  auto* shadow = player->Add<eng::ui::ParticleEmitter>("Shadow");
  // Both emitters get the same settings, so with equal seeds they must produce the same particles;
  // only the colour differs.
  for (auto* e : {main, shadow}) {
    e->burst = 12;
    e->rate = 30;
    e->duration = 0.5f;
    e->gravity = {0, -400};
  }
  shadow->startColor = eng::Color(0, 0, 0, 120);
  player->mainParticles = {main};
  player->shadowParticles = {shadow};
  eng::Rng().Seed(7);
  Frame();  // the player starts everything on its first frame
  EXPECT_EQ(main->seed, shadow->seed);
  EXPECT_LT(main->seed, 10000u);
  ASSERT_TRUE(main->IsAlive());
  // Together with the first frame this is 0.35 s, still inside the 0.5 s duration.
  for (int i = 0; i < 20; ++i) Frame();
  ASSERT_EQ(main->Particles().size(), shadow->Particles().size());
  // Without this check, two empty lists would pass the loop below with nothing compared.
  ASSERT_FALSE(main->Particles().empty());
  for (size_t i = 0; i < main->Particles().size(); ++i) {
    EXPECT_EQ(main->Particles()[i].position, shadow->Particles()[i].position);
    EXPECT_EQ(main->Particles()[i].lifetime, shadow->Particles()[i].lifetime);
  }
}

}  // namespace
