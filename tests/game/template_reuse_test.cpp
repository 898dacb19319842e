// Board objects built on every drop and merge come from pools: a finished copy leaves the board
// as before, and the next copy of its template looks exactly as a new one would.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/Block.h"
#include "play_field/PlayFieldTemplates.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/TemplatePool.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class TemplateReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    RegisterShellCoreTemplates();  // the block faces
    RegisterPlayFieldTemplates();
    layer = eng::Engine::Get().SceneRoot()->Add<eng::Node>("Blocks");
  }
  void TearDown() override { eng::Engine::Shutdown(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(kFrame);
  }
  eng::Node* Make(const char* slot) { return TemplatePool::Instance()->Instantiate(slot, layer); }
  static eng::ui::Image* Picture(eng::Node* fx, const char* name) {
    return dynamic_cast<eng::ui::Image*>(fx->FindByName(name));
  }

  eng::Node* layer = nullptr;
};

TEST_F(TemplateReuseTest, AReusedCollisionEffectStartsOverInItsBuiltColours) {
  eng::Node* first = Make(TemplatePool::EFFECT_BLOCK_COLLISION);
  ASSERT_NE(first, nullptr);
  eng::ui::Image* dust = Picture(first, "tintDustL");
  ASSERT_NE(dust, nullptr);
  const eng::Color builtColour = dust->color;
  const eng::Vec2 builtPlace = dust->position;
  dust->color = eng::Color(255, 0, 0, builtColour.a);  // the block it belonged to
  first->position = {120, -300};
  eng::NodeRef<eng::Node> ref(first);
  Frames(10);
  EXPECT_NE(dust->position, builtPlace);  // the puff slides out
  Frames(20);                             // past its 0.35 s
  EXPECT_FALSE(ref);
  EXPECT_EQ(layer->ChildCount(), 0u);

  eng::Node* second = Make(TemplatePool::EFFECT_BLOCK_COLLISION);
  ASSERT_EQ(second, first);  // the finished copy, back as built
  EXPECT_EQ(second->position, (eng::Vec2{0, 0}));
  EXPECT_EQ(dust->color, builtColour);
  // It plays from the start again, from the built place, and goes again.
  EXPECT_NEAR(dust->position.x, builtPlace.x, 0.01f);
  Frames(10);
  EXPECT_LT(dust->position.x, builtPlace.x - 5);
  Frames(20);
  EXPECT_EQ(layer->ChildCount(), 0u);
}

TEST_F(TemplateReuseTest, AReusedComboShowsItsOwnWordsAgain) {
  eng::Node* first = TemplatePool::Instance()->InstantiateAt(TemplatePool::EFFECT_COMBOS, 1, layer);
  ASSERT_NE(first, nullptr);
  auto* label = dynamic_cast<eng::ui::Text*>(first->FindByName("txtCombo"));
  ASSERT_NE(label, nullptr);
  const std::string words = label->GetText();
  const eng::Vec2 size = label->PreferredSize();
  label->SetText("Something else entirely");
  label->fontSize = 20;
  Frames(60);  // past its 0.9 s
  EXPECT_EQ(layer->ChildCount(), 0u);

  eng::Node* second = TemplatePool::Instance()->InstantiateAt(TemplatePool::EFFECT_COMBOS, 1, layer);
  ASSERT_EQ(second, first);
  EXPECT_EQ(label->GetText(), words);
  EXPECT_EQ(label->PreferredSize(), size);
  // Another entry of the list is its own template.
  eng::Node* other = TemplatePool::Instance()->InstantiateAt(TemplatePool::EFFECT_COMBOS, 2, layer);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->Name(), "EffectCombo4");
}

TEST_F(TemplateReuseTest, AReusedBlockIsANewBlock) {
  auto* first = dynamic_cast<Block*>(Make(TemplatePool::GAME_BLOCK));
  ASSERT_NE(first, nullptr);
  first->SetNumber(64);
  first->x = 3;
  first->y = 5;
  first->isLive = false;
  first->Destroy();
  Frames(1);
  EXPECT_EQ(layer->ChildCount(), 0u);

  auto* second = dynamic_cast<Block*>(Make(TemplatePool::GAME_BLOCK));
  ASSERT_EQ(second, first);
  EXPECT_EQ(second->Number(), 0);
  EXPECT_EQ(second->x, 0);
  EXPECT_EQ(second->y, 0);
  EXPECT_TRUE(second->isLive);
  EXPECT_EQ(second->imgBlock->sprite, nullptr);
  EXPECT_FALSE(second->shadow->ActiveSelf());

  // A block that grew a glow of its own changed shape: the next block is built afresh.
  second->SetNumber(1024);
  ASSERT_NE(second->objHighEffect, nullptr);
  second->Destroy();
  Frames(1);
  auto* third = dynamic_cast<Block*>(Make(TemplatePool::GAME_BLOCK));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->objHighEffect, nullptr);
  EXPECT_EQ(third->FindByName("Effect1K"), nullptr);
  EXPECT_EQ(third->Number(), 0);
}

}  // namespace
