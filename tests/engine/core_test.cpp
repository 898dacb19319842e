// The frame loop, node lifecycle, tasks, tweens, the animator, scenes and pointer dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/tween.h"
#include "tests/support/EngineFrames.h"

using namespace eng;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class EngineTest : public test_support::EngineFrames {
 protected:
  std::vector<std::string> log;  // outlives the nodes that write to it
};

struct Recorder : Node {
  explicit Recorder(std::vector<std::string>* log, std::string name = "rec") : Node(std::move(name)), log(log) {}
  std::vector<std::string>* log;
  void OnCreated() override { log->push_back(Name() + ":created"); }
  void OnEnable() override { log->push_back(Name() + ":enable"); }
  void Start() override { log->push_back(Name() + ":start"); }
  void Update(float) override { log->push_back(Name() + ":update"); }
  void OnDisable() override { log->push_back(Name() + ":disable"); }
  void OnDestroyed() override { log->push_back(Name() + ":destroyed"); }
};

TEST_F(EngineTest, LifecycleHooksRunInOrderAndDestructionIsDeferred) {
  auto* n = E().SceneRoot()->Add<Recorder>(&log);
  EXPECT_EQ(log, (std::vector<std::string>{"rec:created", "rec:enable"}));
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"rec:created", "rec:enable", "rec:start", "rec:update", "rec:update"}));
  log.clear();
  n->SetActive(false);
  Frames(1);
  n->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"rec:disable", "rec:enable"}));
  log.clear();
  NodeRef<Node> ref(n);
  n->Destroy();
  EXPECT_TRUE(ref);  // still there until the end of the frame
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log, (std::vector<std::string>{"rec:disable", "rec:destroyed"}));
}

TEST_F(EngineTest, NodeBuiltOffTreeComesAliveWhenAttached) {
  auto parent = std::make_unique<Recorder>(&log, "p");
  parent->Add<Recorder>(&log, "c");
  EXPECT_TRUE(log.empty());
  E().SceneRoot()->AddChild(std::move(parent));
  EXPECT_EQ(log, (std::vector<std::string>{"p:created", "c:created", "p:enable", "c:enable"}));
}

Task Steps(std::vector<std::string>* log) {
  log->push_back("begin");
  co_await NextFrame();
  log->push_back("next");
  co_await Wait(0.5);
  log->push_back("waited");
  co_await EndOfFrame();
  log->push_back("eof");
}

TEST_F(EngineTest, TaskWaitsFollowTheClock) {
  Node* owner = E().SceneRoot()->Add<Node>();
  owner->StartTask(Steps(&log));
  EXPECT_EQ(log, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
  Frames(1);
  EXPECT_EQ(log.back(), "next");
  Frames(29);
  EXPECT_EQ(log.back(), "next");  // 29/60 s
  Frames(1);
  EXPECT_EQ(log.back(), "eof");   // 0.5 s reached, then the end of that same frame
}

Task EveryFrameEnd(int* ends) {
  for (;;) {
    co_await EndOfFrame();
    ++*ends;
  }
}

TEST_F(EngineTest, EndOfFrameWaitsRunOnceAFrameAndAgainAfterQuietFrames) {
  Node* owner = E().SceneRoot()->Add<Node>();
  int ends = 0;
  owner->StartTask(EveryFrameEnd(&ends));
  Frames(3);
  EXPECT_EQ(ends, 3);
  owner->StopAllTasks();
  Frames(3);  // nobody waits: nothing runs
  EXPECT_EQ(ends, 3);
  std::vector<std::string> steps;
  owner->StartTask(Steps(&steps));
  Frames(31);
  EXPECT_EQ(steps.back(), "eof");
}

TEST_F(EngineTest, GameTimeWaitsScaleRealtimeWaitsDoNot) {
  Node* owner = E().SceneRoot()->Add<Node>();
  bool game = false, real = false;
  owner->Invoke(1.0f, [&] { game = true; });
  owner->Invoke(1.0f, [&] { real = true; }, true);
  E().timeScale = 0.5f;
  Seconds(1.05);
  EXPECT_TRUE(real);
  EXPECT_FALSE(game);
  Seconds(1.0);
  EXPECT_TRUE(game);
}

Task Child(int* counter) {
  co_await Wait(0.1);
  ++*counter;
}

Task Parent(int* counter, bool* done) {
  co_await Child(counter);
  co_await Child(counter);
  co_await WaitUntil([counter] { return *counter >= 2; });
  *done = true;
}

TEST_F(EngineTest, AwaitingTasksRunsThemInTurn) {
  Node* owner = E().SceneRoot()->Add<Node>();
  int counter = 0;
  bool done = false;
  owner->StartTask(Parent(&counter, &done));
  Seconds(0.15);
  EXPECT_EQ(counter, 1);
  Seconds(0.1);
  EXPECT_EQ(counter, 2);
  EXPECT_TRUE(done);
  EXPECT_EQ(E().Tasks().Count(), 0u);
}

Task Forever(int* ticks) {
  for (;;) {
    co_await NextFrame();
    ++*ticks;
  }
}

TEST_F(EngineTest, TasksDieWithTheirOwner) {
  Node* owner = E().SceneRoot()->Add<Node>();
  int ticks = 0;
  owner->StartTask(Forever(&ticks));
  owner->Invoke(0.5f, [&] { ticks += 1000; });
  Frames(3);
  EXPECT_EQ(ticks, 3);
  owner->Destroy();
  Frames(60);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(E().Tasks().Count(), 0u);
}

TEST_F(EngineTest, TweensMoveFadeAndComplete) {
  Node* n = E().SceneRoot()->Add<Node>();
  bool completed = false;
  tween::Move(n, {100, 0}, 1.0f)->SetEase(Ease::Linear).OnComplete([&] { completed = true; });
  tween::Fade(n, 0.0f, 0.5f)->SetEase(Ease::Linear);
  Seconds(0.5);
  EXPECT_NEAR(n->position.x, 50, 0.5);
  EXPECT_NEAR(n->alpha, 0, 1e-4);
  EXPECT_FALSE(completed);
  Seconds(0.5);
  EXPECT_FLOAT_EQ(n->position.x, 100);
  EXPECT_TRUE(completed);
}

TEST_F(EngineTest, EasingsHitTheirEndsAndShapes) {
  for (Ease e : {Ease::Linear, Ease::InBack, Ease::OutBack, Ease::OutCubic, Ease::InOutQuad}) {
    EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5);
    EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5);
  }
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0);    // pulls back first
  EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1);   // overshoots
  EXPECT_GT(Evaluate(Ease::OutCubic, 0.5f), 0.5f);
}

TEST_F(EngineTest, SequenceRunsItemsInOrderAndTweensDieWithTheirNode) {
  Node* n = E().SceneRoot()->Add<Node>();
  auto seq = tween::MakeSequence(n);
  seq->Append(tween::Move(n, {10, 0}, 0.5f));
  seq->AppendCallback([&] { log.push_back("moved"); });
  seq->AppendInterval(0.5f);
  seq->AppendCallback([&] { log.push_back("end"); });
  Seconds(0.6);
  EXPECT_EQ(log, (std::vector<std::string>{"moved"}));
  EXPECT_FLOAT_EQ(n->position.x, 10);
  Seconds(0.5);
  EXPECT_EQ(log, (std::vector<std::string>{"moved", "end"}));

  bool fired = false;
  tween::DelayedCall(0.2f, [&] { fired = true; }, n);
  n->Destroy();
  Seconds(0.5);
  EXPECT_FALSE(fired);
}

TEST_F(EngineTest, PunchScaleSettlesBack) {
  Node* n = E().SceneRoot()->Add<Node>();
  tween::PunchScale(n, {0.3f, 0.3f}, 0.4f);
  Seconds(0.1);
  EXPECT_NE(n->scale.x, 1.0f);
  Seconds(0.4);
  EXPECT_FLOAT_EQ(n->scale.x, 1.0f);
}

Task AwaitTween(Node* n, bool* done) {
  co_await tween::Scale(n, {2, 2}, 0.3f);
  *done = true;
}

TEST_F(EngineTest, TaskAwaitsTween) {
  Node* n = E().SceneRoot()->Add<Node>();
  bool done = false;
  n->StartTask(AwaitTween(n, &done));
  Seconds(0.25);
  EXPECT_FALSE(done);
  Seconds(0.1);
  EXPECT_TRUE(done);
}

struct EventNode : Node {
  std::vector<std::string> events;
  void OnAnimationEvent(const std::string& e) override { events.push_back(e); }
};

TEST_F(EngineTest, AnimatorKeysEventsAndRestart) {
  auto* n = E().SceneRoot()->Add<EventNode>();
  n->Add<Node>("panel");
  AnimationClip close;
  close.name = "Popup Close";
  close.length = 0.5f;
  close.Track("panel", AnimProperty::Scale, {{0, 1}, {0.5f, 0}}).Event(0.5f, "Close");
  Animator* anim = n->EnsureAnimator();
  anim->AddState(close);
  std::string ended;
  anim->onStateEnd = [&](const std::string& s) { ended = s; };
  ASSERT_TRUE(anim->Play("Popup Close"));
  Seconds(0.25);
  EXPECT_NEAR(n->FindPath("panel")->scale.x, 0.5f, 0.05f);
  anim->Play("Popup Close");  // restarts from the beginning
  Seconds(0.3);
  EXPECT_TRUE(n->events.empty());
  Seconds(0.3);
  EXPECT_EQ(n->events, (std::vector<std::string>{"Close"}));
  EXPECT_EQ(ended, "Popup Close");
  EXPECT_FALSE(anim->Play("Missing"));
}

// One clip shared by many animators: each keeps its own time, targets and resting positions,
// and replacing a state while it plays leaves the playing one intact until the next Play.
TEST_F(EngineTest, SharedClipsPlayIndependently) {
  AnimationClip slide;
  slide.name = "Slide";
  slide.length = 1.0f;
  slide.Track("dot", AnimProperty::OffsetX, {{0, 0}, {1.0f, 100}}).Track("dot", AnimProperty::Alpha, {{0, 1}, {1.0f, 0}});
  auto shared = std::make_shared<const AnimationClip>(slide);
  auto make = [&](float x) {
    Node* n = E().SceneRoot()->Add<Node>();
    n->Add<Node>("dot")->position.x = x;
    n->EnsureAnimator()->AddState(shared);
    return n;
  };
  Node* first = make(10);
  Node* second = make(-50);
  first->GetAnimator()->Play("Slide");
  Seconds(0.5);
  second->GetAnimator()->Play("Slide");
  Seconds(0.25);
  EXPECT_NEAR(first->FindPath("dot")->position.x, 10 + 75, 1.0f);
  EXPECT_NEAR(second->FindPath("dot")->position.x, -50 + 25, 1.0f);
  EXPECT_NEAR(second->FindPath("dot")->alpha, 0.75f, 0.02f);

  AnimationClip other = slide;
  other.tracks.clear();
  first->GetAnimator()->AddState(other);  // the playing clip stays alive
  shared.reset();
  Seconds(0.8);
  EXPECT_FLOAT_EQ(first->FindPath("dot")->position.x, 110.0f);
  EXPECT_FLOAT_EQ(second->FindPath("dot")->position.x, 50.0f);
  EXPECT_FALSE(first->GetAnimator()->IsPlaying());
  EXPECT_FALSE(second->GetAnimator()->IsPlaying());
}

// A node made in the place of a destroyed one (often at the same address) slides from its own
// resting position, not the old node's.
TEST_F(EngineTest, AnOffsetTrackOnANewNodeStartsFromThatNode) {
  AnimationClip slide;
  slide.name = "Slide";
  slide.length = 1.0f;
  slide.Track("dot", AnimProperty::OffsetX, {{0, 0}, {1.0f, 100}});
  Node* n = E().SceneRoot()->Add<Node>();
  n->EnsureAnimator()->AddState(slide);
  for (float x : {10.0f, 300.0f, -40.0f}) {
    Node* dot = n->Add<Node>("dot");
    dot->position.x = x;
    n->GetAnimator()->Play("Slide");
    Seconds(0.5);
    EXPECT_NEAR(dot->position.x, x + 50, 1.0f);
    dot->Destroy();
    Frames(2);
  }
}

TEST_F(EngineTest, SceneSwapKeepsPersistentNodes) {
  int builds = 0;
  E().RegisterScene("A", [&](Node* root) { root->Add<Node>("fromA"); ++builds; });
  E().RegisterScene("B", [&](Node* root) { root->Add<Node>("fromB"); ++builds; });
  ASSERT_TRUE(E().LoadSceneNow("A"));
  Node* keeper = E().SceneRoot()->Add<Node>("service");
  E().DontDestroyOnLoad(keeper);
  auto load = E().LoadSceneAsync("B");
  ASSERT_TRUE(load);
  EXPECT_FALSE(load->isDone);
  Frames(1);
  EXPECT_TRUE(load->isDone);
  EXPECT_EQ(E().ActiveScene(), "B");
  EXPECT_EQ(E().FindActive("fromA"), nullptr);
  EXPECT_NE(E().FindActive("fromB"), nullptr);
  EXPECT_EQ(E().FindActive("service"), keeper);
  EXPECT_EQ(E().LoadSceneAsync("Nowhere"), nullptr);
  Frames(1);
  EXPECT_EQ(E().ActiveScene(), "B");
}

struct Tappable : Node {
  explicit Tappable(std::string name) : Node(std::move(name)) { raycastTarget = true; }
  int downs = 0, clicks = 0, drags = 0;
  bool takesDrag = false;
  bool OnPointerDown(const PointerEvent&) override { ++downs; return true; }
  bool OnPointerClick(const PointerEvent&) override { ++clicks; return true; }
  bool OnBeginDrag(const PointerEvent&) override { return takesDrag; }
  bool OnDrag(const PointerEvent&) override { ++drags; return true; }
};

TEST_F(EngineTest, TapsGoToTheTopmostNodeAndBubble) {
  auto* below = E().SceneRoot()->Add<Tappable>("below");
  below->size = {200, 200};
  auto* cover = E().SceneRoot()->Add<Node>("cover");  // drawn later: on top
  cover->size = {200, 200};
  cover->raycastTarget = true;
  auto* label = below->Add<Node>("label");  // a child without handlers bubbles to its parent
  label->raycastTarget = true;

  E().PointerDown({0, 0});
  E().PointerUp({0, 0});
  Frames(1);
  EXPECT_EQ(below->clicks, 0);  // the cover takes it

  cover->SetActive(false);
  E().PointerDown({0, 0});
  E().PointerUp({0, 0});
  Frames(1);
  EXPECT_EQ(below->clicks, 1);
  EXPECT_EQ(E().HitTest({0, 0}), label);

  // Released elsewhere: no click.
  E().PointerDown({0, 0});
  E().PointerUp({300, 300});
  Frames(1);
  EXPECT_EQ(below->clicks, 1);
}

TEST_F(EngineTest, DragBeyondThresholdGoesToTheDragTaker) {
  auto* t = E().SceneRoot()->Add<Tappable>("lane");
  t->size = {400, 400};
  t->takesDrag = true;
  E().dragThreshold = 20;
  E().PointerDown({0, 0});
  E().PointerMove({10, 0});
  Frames(1);
  EXPECT_EQ(t->drags, 0);
  E().PointerMove({50, 0});
  E().PointerUp({50, 0});
  Frames(1);
  EXPECT_EQ(t->drags, 1);
  EXPECT_EQ(t->clicks, 1);  // same node took press and drag
}

// Each track shows exactly what its keys give at the animator's time, every frame: held before
// the first key and after the last, one key, no keys, a jump (two keys at one time) and a flat
// stretch.
TEST_F(EngineTest, AnimatorTracksShowTheirKeysExactlyAtEveryFrame) {
  const std::vector<std::vector<Keyframe>> table = {
      {},
      {{0.2f, 0.7f}},
      {{0.1f, 0.25f}, {0.4f, 0.9f}},
      {{0, 0}, {0.2f, 1}, {0.2f, 0.3f}, {0.5f, 0.6f}},
      {{0, 0.5f}, {0.12f, 1.2f}, {0.22f, 1.0f}, {0.9f, 1.0f}},
      {{0.05f, -3}, {0.3f, 7}, {0.45f, 7}, {0.6f, -1}},
  };
  AnimationClip clip;
  clip.name = "Table";
  clip.length = 0.75f;
  Node* n = E().SceneRoot()->Add<Node>();
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string name = "t" + std::to_string(i);
    n->Add<Node>(name);
    clip.Track(name, AnimProperty::Alpha, table[i]);
  }
  n->EnsureAnimator()->AddState(clip);
  ASSERT_TRUE(n->GetAnimator()->Play("Table"));
  float t = 0;
  for (int frame = 0; frame < 60; ++frame) {
    for (size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE("track " + std::to_string(i) + " frame " + std::to_string(frame));
      EXPECT_EQ(n->FindPath("t" + std::to_string(i))->alpha, EvaluateKeys(table[i].data(), table[i].size(), t));
    }
    Frames(1);
    t = std::min(t + kFrame, clip.length);
  }
}

TEST_F(EngineTest, AnchorsStretchAndPlace) {
  Node* panel = E().SceneRoot()->Add<Node>();
  panel->size = {400, 200};
  panel->position = {100, 0};
  Node* fill = panel->Add<Node>();
  fill->FillParent();
  Node* corner = panel->Add<Node>();
  corner->SetAnchors({1, 1}, {1, 1});
  corner->size = {20, 20};
  Rect f = fill->WorldRect();
  EXPECT_FLOAT_EQ(f.center.x, 100);
  EXPECT_FLOAT_EQ(f.size.x, 400);
  Vec2 c = corner->WorldPosition();
  EXPECT_FLOAT_EQ(c.x, 300);
  EXPECT_FLOAT_EQ(c.y, 100);
  corner->SetWorldPosition({0, 0});
  EXPECT_FLOAT_EQ(corner->WorldPosition().x, 0);
}

// World places and sizes found in one walk up the tree are those of the parent-by-parent sizes
// (RectSize), through stretched, scaled and turned parents.
Vec2 TurnedBy(Vec2 v, float degrees) {
  if (degrees == 0) return v;
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

void ReferenceWorld(const Node* n, Vec2& center, Vec2& scale, float& rotation) {
  if (!n->Parent()) {
    center = n->position;
    scale = n->scale;
    rotation = n->rotation;
    return;
  }
  Vec2 pc, ps;
  float pr;
  ReferenceWorld(n->Parent(), pc, ps, pr);
  const Vec2 parentSize = n->Parent()->RectSize();
  const Vec2 regionMin = (n->anchorMin - Vec2{0.5f, 0.5f}).Mul(parentSize);
  const Vec2 regionMax = (n->anchorMax - Vec2{0.5f, 0.5f}).Mul(parentSize);
  center = pc + TurnedBy(((regionMin + regionMax) * 0.5f + n->position).Mul(ps), pr);
  scale = ps.Mul(n->scale);
  rotation = pr + n->rotation;
}

TEST_F(EngineTest, WorldPlacesThroughStretchedParentsMatchTheirSizes) {
  Node* a = E().SceneRoot()->Add<Node>("a");
  a->SetAnchors({0.1f, 0.2f}, {0.9f, 0.7f});
  a->size = {-30, 12};
  a->position = {13.5f, -7.25f};
  a->scale = {1.3f, 0.8f};
  Node* b = a->Add<Node>("b");
  b->FillParent();
  b->rotation = 17;
  Node* c = b->Add<Node>("c");
  c->SetAnchors({0, 0.5f}, {0.6f, 1});
  c->position = {-21, 4.5f};
  c->scale = {0.7f, 1.1f};
  Node* d = c->Add<Node>("d");
  d->SetAnchors({0.25f, 0.25f}, {0.25f, 0.25f});
  d->size = {48, 30};
  d->position = {3.3f, -9.1f};
  for (const Node* n : {static_cast<const Node*>(a), static_cast<const Node*>(b), static_cast<const Node*>(c),
                        static_cast<const Node*>(d)}) {
    SCOPED_TRACE(n->Name());
    Vec2 center, scale;
    float rotation;
    ReferenceWorld(n, center, scale, rotation);
    const Rect r = n->WorldRect();
    const Vec2 size = n->RectSize().Mul(scale);
    EXPECT_EQ(r.center.x, center.x);
    EXPECT_EQ(r.center.y, center.y);
    EXPECT_EQ(r.size.x, std::fabs(size.x));
    EXPECT_EQ(r.size.y, std::fabs(size.y));
    EXPECT_EQ(n->WorldScale().x, scale.x);
    EXPECT_EQ(n->WorldScale().y, scale.y);
  }
  // Into the parent's space and back again lands where it started (to rounding).
  const Vec2 world{40, -25};
  d->SetWorldPosition(world);
  EXPECT_NEAR(d->WorldPosition().x, world.x, 1e-3f);
  EXPECT_NEAR(d->WorldPosition().y, world.y, 1e-3f);
  EXPECT_NEAR(d->LocalToWorld(d->position).x, world.x, 1e-3f);
}

}  // namespace

namespace {

struct Counter : eng::Node {
  int updates = 0;
  void Update(float) override { ++updates; }
};

// The update walk skips idle subtrees but reaches busy nodes deep in them, and an idle node that
// gets an animator later still plays it.
TEST_F(EngineTest, IdleSubtreesAreSkippedButBusyNodesAndAnimatorsStillRun) {
  Node* idle = E().SceneRoot()->Add<Node>("idle");
  Node* deep = idle->Add<Node>("a")->Add<Node>("b");
  Frames(2);
  auto* counter = deep->Add<Counter>();
  Frames(3);
  EXPECT_EQ(counter->updates, 3);  // started and updated in each of those frames

  Node* later = idle->Add<Node>("later");
  Frames(2);  // proven idle
  AnimationClip grow;
  grow.name = "Grow";
  grow.length = 0.5f;
  grow.Track("", AnimProperty::Scale, {{0, 1}, {0.5f, 2}});
  later->EnsureAnimator()->AddState(grow);
  later->GetAnimator()->Play("Grow");
  Seconds(0.6);
  EXPECT_FLOAT_EQ(later->scale.x, 2.0f);
  // Ended or stopped, the animator leaves the walk; played again, it runs again.
  Animator* anim = later->GetAnimator();
  anim->Play("Grow");
  EXPECT_FLOAT_EQ(later->scale.x, 1.0f);
  Seconds(0.25);
  EXPECT_NEAR(later->scale.x, 1.5f, 0.05f);
  anim->Stop();
  const float stopped = later->scale.x;
  Seconds(0.3);
  EXPECT_FLOAT_EQ(later->scale.x, stopped);
  anim->Play("Grow");
  Seconds(0.6);
  EXPECT_FLOAT_EQ(later->scale.x, 2.0f);

  // Moving the busy node elsewhere keeps it running.
  Node* other = E().SceneRoot()->Add<Node>("other");
  counter->SetParent(other);
  int before = counter->updates;
  Frames(2);
  EXPECT_EQ(counter->updates, before + 2);
  counter->Destroy();
  Frames(1);
  EXPECT_EQ(other->ChildCount(), 0u);
}

// A node that logs its updates and may act on the tree from inside them.
struct Actor : eng::Node {
  Actor(std::vector<std::string>* log, std::string name) : eng::Node(std::move(name)), log(log) {}
  std::vector<std::string>* log;
  std::function<void()> onUpdate;
  void Update(float) override {
    log->push_back(Name());
    if (onUpdate) onUpdate();
  }
};

// The walk visits only busy children but keeps the order of a walk over all of them, also when
// an update shows, hides, adds or moves siblings on the way.
TEST_F(EngineTest, BusyChildrenUpdateInSiblingOrderWhileTheTreeChanges) {
  Node* parent = E().SceneRoot()->Add<Node>("parent");
  auto add = [&](const std::string& name) { return parent->Add<Actor>(&log, name); };
  Actor* a = add("a");
  parent->Add<Node>("idle1");
  Actor* b = add("b");
  Actor* c = add("c");
  parent->Add<Node>("idle2");
  Actor* d = add("d");
  Frames(2);
  auto frame = [&] {
    log.clear();
    Frames(1);
    return log;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(frame(), (Names{"a", "b", "c", "d"}));

  // Hidden nodes leave the walk; shown again by a sibling's update, the one before the shower
  // waits for the next frame and the one after it runs in this one, as in a walk by index.
  b->SetActive(false);
  d->SetActive(false);
  EXPECT_EQ(frame(), (Names{"a", "c"}));
  c->onUpdate = [&] {
    b->SetActive(true);
    d->SetActive(true);
    c->onUpdate = nullptr;
  };
  EXPECT_EQ(frame(), (Names{"a", "c", "d"}));
  EXPECT_EQ(frame(), (Names{"a", "b", "c", "d"}));

  // An update that hides a later sibling keeps it out of this frame already.
  a->onUpdate = [&] {
    c->SetActive(false);
    a->onUpdate = nullptr;
  };
  EXPECT_EQ(frame(), (Names{"a", "b", "d"}));
  c->SetActive(true);

  // A child added during the walk lands last and starts on the next frame; a destroyed one is
  // out at once.
  Actor* e = nullptr;
  b->onUpdate = [&] {
    e = add("e");
    d->Destroy();
    b->onUpdate = nullptr;
  };
  EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
  EXPECT_EQ(frame(), (Names{"a", "b", "c", "e"}));

  // Reordering siblings reorders their updates.
  e->SetSiblingIndex(0);
  a->SetAsLastSibling();
  EXPECT_EQ(frame(), (Names{"e", "b", "c", "a"}));

  // A busy node under a hidden parent waits with it, and a moved node runs under its new parent.
  Node* holder = E().SceneRoot()->Add<Node>("holder");
  Actor* deep = holder->Add<Node>("inner")->Add<Actor>(&log, "deep");
  Frames(1);
  holder->SetActive(false);
  EXPECT_EQ(frame(), (Names{"e", "b", "c", "a"}));
  deep->SetParent(parent);
  EXPECT_EQ(frame(), (Names{"e", "b", "c", "a", "deep"}));
  holder->SetActive(true);
  c->SetParent(holder);
  EXPECT_EQ(frame(), (Names{"e", "b", "a", "deep", "c"}));
}

}  // namespace
