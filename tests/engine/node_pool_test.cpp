// Node reuse: a pooled node leaves the tree when it is destroyed, as any node does, and comes
// back from the pool exactly as it was built, with its hooks running again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/node_pool.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/support/EngineFrames.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A reusable node that tells its hooks.
struct Probe : Node {
  explicit Probe(std::vector<std::string>* log) : Node("fx"), log(log) {}
  std::vector<std::string>* log;
  bool CanBeReused() const override { return typeid(*this) == typeid(Probe); }
  void OnCreated() override { log->push_back("created"); }
  void OnEnable() override { log->push_back("enable"); }
  void Start() override { log->push_back("start"); }
  void OnDestroyed() override { log->push_back("destroyed"); }
};

// A node class that does not say it can be reused.
struct Plain : Node {};

class NodePoolTest : public test_support::EngineFrames {
 protected:

  // "fx" with a tinted picture that an animation slides and fades.
  std::unique_ptr<Node> BuildEffect() {
    auto fx = std::make_unique<Probe>(&log);
    fx->position = {5, 6};
    auto* tint = fx->Add<ui::Image>("tint");
    tint->color = Color(10, 20, 30, 200);
    tint->position = {-46, -60};
    AnimationClip clip;
    clip.name = "Play";
    clip.length = 0.5f;
    clip.Track("tint", AnimProperty::OffsetX, {{0, 0}, {0.5f, -34}}).Track("tint", AnimProperty::Alpha, {{0, 1}, {0.5f, 0}});
    fx->EnsureAnimator()->AddState(clip);
    return fx;
  }

  std::vector<std::string> log;  // outlives the nodes that write to it
};

TEST_F(NodePoolTest, AFinishedNodeLeavesTheTreeAndComesBackAsBuilt) {
  auto pool = NodePool::Make([this] { return BuildEffect(); }, 4);
  Node* fx = Root()->AddChild(pool->Take());
  auto* tint = static_cast<ui::Image*>(fx->FindByName("tint"));
  NodeRef<Node> oldFx(fx), oldTint(tint);
  fx->GetAnimator()->Play("Play");
  Frames(15);
  // A life changes what the effect shows and where it is.
  tint->color = Color(200, 100, 50, 255);
  fx->position = {300, -200};
  fx->scale = {2, 2};
  tint->SetActive(false);
  fx->Invoke(5.0f, [this] { log.push_back("late call"); });
  fx->Destroy();
  Frames(1);
  EXPECT_EQ(Root()->ChildCount(), 0u);
  EXPECT_FALSE(oldFx);
  EXPECT_FALSE(oldTint);
  EXPECT_EQ(pool->KeptCount(), 1u);

  log.clear();
  std::unique_ptr<Node> again = pool->Take();
  ASSERT_EQ(again.get(), fx);  // the same object, back as it was built
  EXPECT_EQ(pool->KeptCount(), 0u);
  EXPECT_FALSE(again->IsLive());
  EXPECT_FALSE(again->IsDestroyed());
  EXPECT_EQ(again->position, (Vec2{5, 6}));
  EXPECT_EQ(again->scale, (Vec2{1, 1}));
  EXPECT_EQ(tint->color, Color(10, 20, 30, 200));
  EXPECT_EQ(tint->position, (Vec2{-46, -60}));
  EXPECT_EQ(tint->alpha, 1.0f);
  EXPECT_TRUE(tint->ActiveSelf());
  EXPECT_FALSE(again->GetAnimator()->IsPlaying());
  EXPECT_TRUE(again->GetAnimator()->CurrentState().empty());

  // Its hooks run again as for a new node, and the slide starts from the built position.
  Root()->AddChild(std::move(again));
  EXPECT_EQ(log, (std::vector<std::string>{"created", "enable"}));
  fx->GetAnimator()->Play("Play");
  Frames(15);
  EXPECT_EQ(log, (std::vector<std::string>{"created", "enable", "start"}));
  EXPECT_NEAR(tint->position.x, -46 - 17, 0.6f);
  // The call of the last life never comes.
  Frames(320);
  EXPECT_EQ(std::count(log.begin(), log.end(), "late call"), 0);
}

// A text's revision moves on with every change of its words, and also when it comes back from a
// pool with its built words, so whoever mirrors it sees the change.
TEST_F(NodePoolTest, ATextsRevisionMovesOnWithEveryChangeAlsoWhenItComesBack) {
  auto pool = NodePool::Make([] { return std::make_unique<ui::Text>("label", "built", 30); }, 2);
  auto* text = static_cast<ui::Text*>(Root()->AddChild(pool->Take()));
  const uint64_t built = text->TextRevision();
  text->SetText("built");
  EXPECT_EQ(text->TextRevision(), built);  // the same words are no change
  text->SetText("+64");
  const uint64_t shown = text->TextRevision();
  EXPECT_GT(shown, built);
  text->Destroy();
  Frames(1);
  std::unique_ptr<Node> again = pool->Take();
  ASSERT_EQ(again.get(), text);
  EXPECT_EQ(text->GetText(), "built");
  EXPECT_GT(text->TextRevision(), shown);
}

TEST_F(NodePoolTest, OnlyNodesThatCanGoBackAsBuiltAreKept) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Node>()> build;
    std::function<void(Node*)> use;
  };
  const std::vector<Case> cases = {
      {"a node class that does not say it can be reused", [] { return std::make_unique<Plain>(); }, [](Node*) {}},
      {"a child of such a class",
       [this] {
         auto fx = BuildEffect();
         fx->Add<Plain>();
         return fx;
       },
       [](Node*) {}},
      {"an animator already playing when built",
       [this] {
         auto fx = BuildEffect();
         fx->GetAnimator()->Play("Play");
         return fx;
       },
       [](Node*) {}},
      {"children added while in use", [this] { return BuildEffect(); }, [](Node* fx) { fx->Add<Node>("extra"); }},
      {"a child destroyed while in use", [this] { return BuildEffect(); },
       [](Node* fx) { fx->FindByName("tint")->Destroy(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pool = NodePool::Make(c.build, 4);
    Node* fx = Root()->AddChild(pool->Take());
    c.use(fx);
    Frames(1);
    NodeRef<Node> ref(fx);
    fx->Destroy();
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(Root()->ChildCount(), 0u);
    EXPECT_EQ(pool->KeptCount(), 0u);
  }
}

TEST_F(NodePoolTest, AFullPoolOrAPoolThatIsGoneDeletesTheNode) {
  auto pool = NodePool::Make([this] { return BuildEffect(); }, 1);
  Node* a = Root()->AddChild(pool->Take());
  Node* b = Root()->AddChild(pool->Take());
  EXPECT_NE(a, b);
  a->Destroy();
  b->Destroy();
  Frames(1);
  EXPECT_EQ(pool->KeptCount(), 1u);
  EXPECT_EQ(Root()->ChildCount(), 0u);

  Node* c = Root()->AddChild(pool->Take());
  NodeRef<Node> ref(c);
  pool.reset();
  c->Destroy();
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_EQ(Root()->ChildCount(), 0u);
}

}  // namespace
