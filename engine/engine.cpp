#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/node_pool.h"
#include "engine/renderer.h"
#include "engine/sprite.h"
#include "engine/ui/image.h"

namespace eng {

namespace {
// The longest a counter held back by the store waits for a write to carry it to the file.
constexpr double kMaxHeldSeconds = 1.0;

std::unique_ptr<Engine>& Slot() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

Vec2 RotateVec(Vec2 v, float degrees) {
  if (degrees == 0) return v;
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool EndsWithPath(const std::string& s, const std::string& suffix) {
  if (suffix.size() > s.size()) return false;
  if (s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return s.size() == suffix.size() || s[s.size() - suffix.size() - 1] == '/';
}
}  // namespace

Engine& Engine::Create() {
  auto& slot = Slot();
  if (!slot) {
    slot.reset(new Engine());
    instance_ = slot.get();
  }
  return *slot;
}

void Engine::Reset() {
  Shutdown();
  Get();
}

void Engine::Shutdown() {
  auto& slot = Slot();
  if (!slot) return;
  // Destroy the trees while the engine still answers Get() for node destructors.
  if (slot->sceneRoot_) slot->sceneRoot_->DestroyNowRecursive();
  if (slot->persistentRoot_) slot->persistentRoot_->DestroyNowRecursive();
  slot->sceneRoot_.reset();
  slot->persistentRoot_.reset();
  slot->tasks_.Clear();
  slot->tweens_.Clear();
  instance_ = nullptr;  // what the destructors below ask for answers "no engine", as the slot does
  slot.reset();
}

Engine::Engine() {
  sceneRoot_ = std::make_unique<Node>("Scene");
  sceneRoot_->size = {kReferenceWidth, kReferenceHeight};
  sceneRoot_->MakeLiveRoot();
  persistentRoot_ = std::make_unique<Node>("DontDestroyOnLoad");
  persistentRoot_->size = {kReferenceWidth, kReferenceHeight};
  persistentRoot_->MakeLiveRoot();
}

Engine::~Engine() { instance_ = nullptr; }

void Engine::DontDestroyOnLoad(Node* node) {
  if (!node || node->Root() == persistentRoot_.get()) return;
  // Only a top-level object can survive on its own; move it with its world placement.
  node->SetParent(persistentRoot_.get(), true);
}

void Engine::ForEachNode(const std::function<void(Node*)>& fn) {
  sceneRoot_->ForEachDescendant(fn);
  persistentRoot_->ForEachDescendant(fn);
}

Node* Engine::FindActive(const std::string& suffix) {
  Node* found = nullptr;
  auto visit = [&](Node* n) {
    if (found || !n->ActiveInHierarchy() || n->IsDestroyed()) return;
    if (n->Name() == suffix || EndsWithPath(n->Path(), suffix)) found = n;
  };
  ForEachNode(visit);
  return found;
}

// --- scenes ---

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
  for (auto& s : scenes_) {
    if (s.first == name) {
      s.second = std::move(builder);
      return;
    }
  }
  scenes_.emplace_back(name, std::move(builder));
}

bool Engine::HasScene(const std::string& name) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s.first == name; });
}

std::shared_ptr<SceneLoad> Engine::LoadSceneAsync(const std::string& name) {
  if (!HasScene(name)) {
    LogError("Scene \"" + name + "\" is not registered; staying in \"" + activeScene_ + "\"");
    return nullptr;
  }
  pendingLoad_ = std::make_shared<SceneLoad>();
  pendingLoad_->sceneName = name;
  return pendingLoad_;
}

bool Engine::LoadSceneNow(const std::string& name) {
  if (!LoadSceneAsync(name)) return false;
  SwapScene();
  return true;
}

void Engine::SwapScene() {
  if (!pendingLoad_) return;
  std::shared_ptr<SceneLoad> load = std::move(pendingLoad_);
  pendingLoad_.reset();
  // The old scene's objects run their destruction hooks (popups leave their stack here).
  for (size_t i = 0; i < sceneRoot_->ChildCount(); ++i) sceneRoot_->Child(i)->DestroyNowRecursive();
  // Counters the old scene held back reach the file before the next scene starts.
  Prefs().Flush();
  while (sceneRoot_->ChildCount() > 0) sceneRoot_->DetachChild(sceneRoot_->Child(sceneRoot_->ChildCount() - 1));
  sceneRoot_->SetName(load->sceneName);
  activeScene_ = load->sceneName;
  ++sceneSwaps_;
  for (auto& s : scenes_) {
    if (s.first == load->sceneName) {
      SceneBuilder builder = s.second;  // the builder may register scenes
      builder(sceneRoot_.get());
      break;
    }
  }
  if (prefetchSceneArt) PrefetchShownArt();
  load->isDone = true;
}

void Engine::PrefetchShownArt() {
  std::vector<const Sprite*> sprites;
  std::vector<Node*> open{sceneRoot_.get(), persistentRoot_.get()};
  while (!open.empty()) {
    Node* node = open.back();
    open.pop_back();
    if (!node->ActiveSelf()) continue;
    if (auto* image = dynamic_cast<ui::Image*>(node); image && image->sprite) sprites.push_back(image->sprite.get());
    for (size_t i = 0; i < node->ChildCount(); ++i) open.push_back(node->Child(i));
  }
  Sprite::PrefetchAll(sprites);
}

// --- frame ---

void Engine::QueueStart(Node* node) { startQueue_.emplace_back(node); }
void Engine::QueueDestroy(Node* node) { destroyQueue_.emplace_back(node); }

void Engine::Frame(float dt) {
  ++frame_;
  unscaledDeltaTime_ = std::max(0.0f, dt);
  deltaTime_ = unscaledDeltaTime_ * std::max(0.0f, timeScale);
  time_ += deltaTime_;
  realTime_ += unscaledDeltaTime_;
  tasks_.SetClock(time_, realTime_, frame_);

  ProcessInput();

  // Start runs before the first Update of every node that became active before this frame.
  if (!startQueue_.empty()) {
    std::vector<NodeRef<Node>> starting = TakeQueue(startQueue_, spareStart_);
    for (auto& ref : starting) {
      if (Node* n = ref.Get()) n->RunStart();
    }
    GiveBackRoom(std::move(starting), spareStart_);
  }
  sceneRoot_->RunUpdate(deltaTime_);
  persistentRoot_->RunUpdate(deltaTime_);

  tweens_.Update(deltaTime_, unscaledDeltaTime_);
  tasks_.RunDue();
  for (size_t i = 0; i < frameHooks_.size(); ++i) frameHooks_[i]();

  if (renderer_ && renderEveryFrame) Render();
  tasks_.RunEndOfFrame();
  if (renderer_ && renderedFrame_ == frame_) renderer_->EndFrame();

  ProcessDestroyQueue();
  SwapScene();
  Prefs().FlushHeldOlderThan(kMaxHeldSeconds);
  backReleased_ = false;
}

void Engine::ProcessDestroyQueue() {
  // Destruction may queue more destruction (OnDestroyed handlers); loop until settled.
  for (int guard = 0; guard < 8 && !destroyQueue_.empty(); ++guard) {
    std::vector<NodeRef<Node>> queue = TakeQueue(destroyQueue_, spareDestroy_);
    for (auto& ref : queue) {
      Node* n = ref.Get();
      // The queue lets go of the node's alive token first: a reusable node nobody else refers
      // to keeps its token when it goes back to its pool.
      ref = NodeRef<Node>();
      if (!n || !n->Parent()) continue;
      n->DestroyNowRecursive();
      Node* parent = n->Parent();
      if (parent) NodePool::Release(parent->DetachChild(n));  // deletes it, or gives it back to its pool
    }
    GiveBackRoom(std::move(queue), spareDestroy_);
  }
}

std::vector<NodeRef<Node>> Engine::TakeQueue(std::vector<NodeRef<Node>>& queue, std::vector<NodeRef<Node>>& spare) {
  // The queue starts again in the spare's room; what was queued is worked through by the caller.
  std::vector<NodeRef<Node>> taken;
  taken.swap(queue);
  queue.swap(spare);
  return taken;
}

void Engine::GiveBackRoom(std::vector<NodeRef<Node>> done, std::vector<NodeRef<Node>>& spare) {
  done.clear();
  if (done.capacity() > spare.capacity()) spare.swap(done);
}

// --- rendering ---

Image Engine::CaptureScreen() {
  if (!renderer_) return {};
  if (renderedFrame_ != frame_ || !renderEveryFrame) Render();
  return renderer_->Capture();
}

void Engine::Render() {
  if (!renderer_) return;
  renderedFrame_ = frame_;
  onlyPulses_ = false;
  if (renderer_->TracksDamage()) {
    // A first pass notes what the tree draws; a frame that comes out as the last one costs
    // nothing more, and otherwise only the part that changed is drawn again.
    renderer_->BeginRecord(clearColor);
    DrawTree();
    const bool changed = renderer_->EndRecord();
    onlyPulses_ = renderer_->OnlyPulsesChanged();
    if (!changed) return;
  }
  renderer_->BeginFrame(clearColor);
  DrawTree();
  while (renderer_->NextDamagePass()) DrawTree();
}

void Engine::DrawTree() {
  Vec2 rootSize{kReferenceWidth, kReferenceHeight};
  for (Node* root : {sceneRoot_.get(), persistentRoot_.get()}) {
    for (size_t i = 0; i < root->ChildCount(); ++i) DrawNode(root->Child(i), {0, 0}, {1, 1}, 0, rootSize, 1.0f, false);
  }
  renderer_->SetPulseTag(false);
}

void Engine::DrawNode(Node* n, Vec2 pc, Vec2 ps, float pr, Vec2 parentSize, float parentAlpha, bool pulsing) {
  if (!n->ActiveSelf() || n->IsDestroyed()) return;
  float a = parentAlpha * n->alpha;
  if (a <= 0.001f) return;
  Vec2 regionMin = (n->anchorMin - Vec2{0.5f, 0.5f}).Mul(parentSize);
  Vec2 regionMax = (n->anchorMax - Vec2{0.5f, 0.5f}).Mul(parentSize);
  Vec2 local = (regionMin + regionMax) * 0.5f + n->position;
  Vec2 size = (regionMax - regionMin) + n->size;
  Vec2 center = pc + RotateVec(local.Mul(ps), pr);
  Vec2 ws = ps.Mul(n->scale);
  float wr = pr + n->rotation;
  DrawState st;
  st.rect = {center, {std::fabs(size.x * ws.x), std::fabs(size.y * ws.y)}};
  st.rotation = wr;
  st.alpha = a;
  // Pulses shorter than this change too fast to be drawn at a lower rate.
  constexpr float kSlowPulseSeconds = 0.5f;
  if (!pulsing && n->GetAnimator() && n->GetAnimator()->PlaysSlowPulse(kSlowPulseSeconds)) pulsing = true;
  renderer_->SetPulseTag(pulsing);
  n->Draw(*renderer_, st);
  if (n->ChildCount() == 0) return;
  if (n->clipChildren) renderer_->PushClip(st.rect);
  for (size_t i = 0; i < n->ChildCount(); ++i) DrawNode(n->Child(i), center, ws, wr, size, a, pulsing);
  if (n->clipChildren) renderer_->PopClip();
}

// --- input ---

void Engine::PointerDown(Vec2 p) { input_.push_back({InputEvent::Down, p}); }
void Engine::PointerMove(Vec2 p) { input_.push_back({InputEvent::Move, p}); }
void Engine::PointerUp(Vec2 p) { input_.push_back({InputEvent::Up, p}); }
void Engine::BackKey() { input_.push_back({InputEvent::Back, {}}); }
void Engine::ApplicationPause(bool paused) { input_.push_back({InputEvent::Pause, {}, paused}); }

Node* Engine::HitNode(Node* n, Vec2 p) {
  if (!n->ActiveSelf() || n->IsDestroyed() || !n->blocksRaycasts) return nullptr;
  Rect r = n->WorldRect();
  if (n->clipChildren && !r.Contains(p)) return nullptr;
  for (size_t i = n->ChildCount(); i-- > 0;) {
    if (Node* hit = HitNode(n->Child(i), p)) return hit;
  }
  if (n->raycastTarget && r.Contains(p)) return n;
  return nullptr;
}

Node* Engine::HitTest(Vec2 p) {
  for (Node* root : {persistentRoot_.get(), sceneRoot_.get()}) {
    for (size_t i = root->ChildCount(); i-- > 0;) {
      if (Node* hit = HitNode(root->Child(i), p)) return hit;
    }
  }
  return nullptr;
}

void Engine::Dispatch(Node* from, bool (Node::*handler)(const PointerEvent&), PointerEvent& ev, Node** taker) {
  for (Node* n = from; n; n = n->Parent()) {
    NodeRef<Node> ref(n);
    if ((n->*handler)(ev)) {
      if (taker) *taker = ref.Get();
      return;
    }
    if (!ref.Get()) return;
  }
}

void Engine::ProcessInput() {
  std::vector<InputEvent> events;
  events.swap(input_);
  for (const InputEvent& e : events) {
    PointerEvent ev;
    ev.position = e.position;
    ev.pressPosition = pressPos_;
    ev.delta = e.position - lastPos_;
    switch (e.kind) {
      case InputEvent::Down: {
        pressed_ = true;
        dragging_ = false;
        pressPos_ = lastPos_ = e.position;
        ev.pressPosition = e.position;
        ev.delta = {};
        Node* hit = HitTest(e.position);
        if (pointerDownHook) pointerDownHook(hit);
        hitAtPress_ = NodeRef<Node>(hit);
        Node* taker = nullptr;
        if (hit) Dispatch(hit, &Node::OnPointerDown, ev, &taker);
        pressTarget_ = NodeRef<Node>(taker);
        dragTarget_ = NodeRef<Node>();
        break;
      }
      case InputEvent::Move: {
        if (!pressed_) break;
        ev.pressTarget = pressTarget_.Get();
        if (!dragging_ && (e.position - pressPos_).Length() >= dragThreshold) {
          dragging_ = true;
          Node* taker = nullptr;
          if (Node* hit = hitAtPress_.Get()) Dispatch(hit, &Node::OnBeginDrag, ev, &taker);
          dragTarget_ = NodeRef<Node>(taker);
          if (taker && taker != pressTarget_.Get()) {
            // Another node took the drag (a scroll view): the press is cancelled.
            if (Node* p = pressTarget_.Get()) p->OnPointerUp(ev);
            pressTarget_ = NodeRef<Node>();
          }
        }
        if (dragging_) {
          if (Node* d = dragTarget_.Get()) d->OnDrag(ev);
        }
        lastPos_ = e.position;
        break;
      }
      case InputEvent::Up: {
        if (!pressed_) break;
        pressed_ = false;
        ev.pressTarget = pressTarget_.Get();
        NodeRef<Node> press = pressTarget_;
        NodeRef<Node> drag = dragTarget_;
        if (Node* p = press.Get()) {
          p->OnPointerUp(ev);
          // A click needs the release over the node that took the press.
          if (Node* p2 = press.Get()) {
            Node* hit = HitTest(e.position);
            bool over = hit && (hit == p2 || hit->IsDescendantOf(p2));
            if (over && (!dragging_ || drag.Get() == p2 || !drag.Get())) p2->OnPointerClick(ev);
          }
        }
        if (dragging_) {
          if (Node* d = drag.Get()) d->OnEndDrag(ev);
        }
        dragging_ = false;
        pressTarget_ = dragTarget_ = hitAtPress_ = NodeRef<Node>();
        lastPos_ = e.position;
        break;
      }
      case InputEvent::Back:
        backReleased_ = true;
        break;
      case InputEvent::Pause: {
        std::vector<NodeRef<Node>> all;
        ForEachNode([&](Node* n) {
          if (n->ActiveInHierarchy()) all.emplace_back(n);
        });
        for (auto& ref : all) {
          if (Node* n = ref.Get()) n->OnApplicationPause(e.flag);
        }
        // A paused app may be ended without another word: nothing stays held.
        if (e.flag) Prefs().Flush();
        break;
      }
    }
  }
}

}  // namespace eng
