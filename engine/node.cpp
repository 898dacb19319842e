/*
 * Keeps a tree in which each parent owns its children, and drives their lifecycle, layout and
 * per-frame updates. Attaching to a live parent sends creation and then activation down the new
 * subtree, while destruction is queued with the engine and later runs its hooks through the
 * subtree. World positions and sizes are not cached but worked out by walking up the tree. Updates
 * go down only into subtrees whose busy count is above zero, so a change to activity, children or
 * per-frame work must also go through the busy bookkeeping, or nodes would be missed.
 */
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace eng {

// The child pointers own nothing. busyChildren is copied back as it is, so a restore is only valid
// while the node still has the children it was built with, which BuiltChildrenAre checks.
struct Node::BuiltState {
  std::string name;
  Vec2 position, size, anchorMin, anchorMax, scale;
  float rotation = 0, alpha = 1;
  bool raycastTarget = false, blocksRaycasts = true, clipChildren = false, activeSelf = true;
  bool updateIsEmpty = false, selfBusy = true, busyListStale = false, ownedTimedWork = false;
  int busyCount = 1;
  std::vector<Node*> children;
  std::vector<Node*> busyChildren;
};

Node::Node(std::string name) : name_(std::move(name)) {}

// Compares the exact dynamic type, so a subclass answers false until it overrides this.
bool Node::CanBeReused() const { return typeid(*this) == typeid(Node); }

void Node::KeepBuiltState() {
  auto built = std::make_unique<BuiltState>();
  built->name = name_;
  built->position = position;
  built->size = size;
  built->anchorMin = anchorMin;
  built->anchorMax = anchorMax;
  built->scale = scale;
  built->rotation = rotation;
  built->alpha = alpha;
  built->raycastTarget = raycastTarget;
  built->blocksRaycasts = blocksRaycasts;
  built->clipChildren = clipChildren;
  built->activeSelf = activeSelf_;
  built->updateIsEmpty = updateIsEmpty_;
  built->selfBusy = selfBusy_;
  built->busyListStale = busyListStale_;
  built->ownedTimedWork = ownedTimedWork_;
  built->busyCount = busyCount_;
  built->children.reserve(children_.size());
  for (const auto& c : children_) built->children.push_back(c.get());
  built->busyChildren = busyChildren_;
  built_ = std::move(built);
  if (animator_) animator_->KeepBuiltState();
}

bool Node::BuiltChildrenAre(const std::vector<std::unique_ptr<Node>>& children) const {
  if (!built_ || built_->children.size() != children.size()) return false;
  for (size_t i = 0; i < children.size(); ++i) {
    if (built_->children[i] != children[i].get()) return false;
  }
  return true;
}

void Node::RestoreBuiltState() {
  if (!built_) return;
  const BuiltState& b = *built_;
  // Whoever held a reference to the finished node sees it gone, as if it had been deleted (a
  // token nobody else holds can stay: no reference can tell).
  if (alive_.use_count() != 1) {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
  }
  if (name_ != b.name) name_ = b.name;
  position = b.position;
  size = b.size;
  anchorMin = b.anchorMin;
  anchorMax = b.anchorMax;
  scale = b.scale;
  rotation = b.rotation;
  alpha = b.alpha;
  raycastTarget = b.raycastTarget;
  blocksRaycasts = b.blocksRaycasts;
  clipChildren = b.clipChildren;
  activeSelf_ = b.activeSelf;
  // These flags return to the values of a node that never entered a tree, so the next attach to a
  // live parent runs OnCreated, OnEnable and Start again.
  activeInHierarchy_ = false;
  live_ = false;
  created_ = false;
  destroyRequested_ = false;
  startPending_ = false;
  started_ = false;
  updateIsEmpty_ = b.updateIsEmpty;
  selfBusy_ = b.selfBusy;
  busyListStale_ = b.busyListStale;
  ownedTimedWork_ = b.ownedTimedWork;
  busyCount_ = b.busyCount;
  busyChildren_ = b.busyChildren;
  // The epoch moves on instead of going back to a saved value, so a comparison with an earlier
  // reading still shows a change.
  ++busyEpoch_;
  walkStamp_ = 0;
  if (animator_) animator_->RestoreBuiltState();
}

Node::~Node() {
  *alive_ = false;
  StopOwnedWork();
  // Children go before the parent pointer they might read.
  children_.clear();
}

// Takes ownership and puts the child last. The child is linked and counted before any hook runs,
// so hooks see a complete tree.
void Node::AttachChild(std::unique_ptr<Node> child) {
  if (!child) return;
  Node* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  ++childOrderStamp_;
  if (const int busy = raw->BusyContribution(); busy != 0) {
    // The last sibling keeps the list in order; a walk under way reaches it as it would have.
    if (!busyListStale_) busyChildren_.push_back(raw);
    AdjustBusy(busy);
  }
  if (live_) {
    // Must come before RefreshActive, which treats a node that is not live as inactive; it also
    // puts OnCreated ahead of OnEnable.
    raw->PropagateLive();
    raw->RefreshActive(activeInHierarchy_);
  }
}

// Hands ownership to the caller, or answers null when the node is not a direct child. No hooks run
// and the live and active flags stay as they were, which lets SetParent move a node without
// creating it anew.
std::unique_ptr<Node> Node::DetachChild(Node* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<Node> out = std::move(*it);
      children_.erase(it);
      ++childOrderStamp_;
      if (const int busy = out->BusyContribution(); busy != 0) {
        // The raw pointer has to leave busyChildren_ here, since the caller may delete the node.
        ChildBusyChanged(out.get(), false);
        AdjustBusy(-busy);
      }
      out->parent_ = nullptr;
      return out;
    }
  }
  return nullptr;
}

void Node::MakeLiveRoot() {
  live_ = true;
  created_ = true;
  activeSelf_ = true;
  activeInHierarchy_ = true;
}

void Node::PropagateLive() {
  live_ = true;
  if (!created_) {
    created_ = true;
    OnCreated();
  }
  // OnCreated may add children; iterate by index over what exists now.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateLive();
}

// Works out the active state from the top down and calls a hook only where it changed. The field
// is read again for each child, so the children follow the state this node has after its own hook.
void Node::RefreshActive(bool parentActive) {
  bool now = live_ && parentActive && activeSelf_ && !destroyRequested_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    if (now) {
      OnEnable();
      // startPending_ stops a node that is switched off and on before its Start from being queued
      // twice.
      if (!started_ && !startPending_) {
        startPending_ = true;
        Engine::Get().QueueStart(this);
      }
    } else {
      OnDisable();
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Read before the flag changes, because BusyContribution depends on it. Hiding a subtree with a
  // busyCount_ of 3 takes the contribution from 3 to 0, and the parent's count drops by 3.
  const int busyBefore = BusyContribution();
  activeSelf_ = active;
  BusyContributionChanged(busyBefore);
  // A node without a parent takes its own live_ in place of the parent's state.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : live_);
}

void Node::Destroy() {
  if (destroyRequested_) return;
  const int busyBefore = BusyContribution();
  // From here the node counts 0 in its parent, so updates skip it although it stays in the tree
  // until the queue is handled.
  destroyRequested_ = true;
  BusyContributionChanged(busyBefore);
  if (!Engine::Exists()) return;
  // Its sequences stop now, so none runs on into the frame's end and touches it.
  ForEachDescendant([](Node* n) { n->StopOwnedWork(); });
  StopOwnedWork();
  Engine::Get().QueueDestroy(this);
}

// OnDisable runs parent first and OnDestroyed children first: for P with child C the order is P
// disabled, C disabled, C destroyed, P destroyed. The nodes themselves are not deleted here.
void Node::DestroyNowRecursive() {
  if (activeInHierarchy_) {
    activeInHierarchy_ = false;
    OnDisable();
  }
  const int busyBefore = BusyContribution();
  destroyRequested_ = true;
  BusyContributionChanged(busyBefore);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->DestroyNowRecursive();
  // A node that never entered a live tree had no OnCreated, so it gets no OnDestroyed either.
  if (created_) OnDestroyed();
  // Comes after the hooks, so work they started is stopped as well.
  StopOwnedWork();
}

void Node::StopOwnedWork() {
  if (!ownedTimedWork_ || !Engine::Exists()) return;
  Engine& e = Engine::Get();
  e.Tasks().StopOwnedBy(this);
  e.Tweens().KillOwnedBy(this);
}

void Node::SetParent(Node* newParent, bool keepWorldPosition) {
  // Moving a node under itself or its own descendant would make a cycle cut off from the root.
  if (!newParent || newParent == parent_ || newParent->IsDescendantOf(this) || newParent == this) return;
  // Taken before detaching, since it depends on the old ancestors.
  Vec2 world = WorldPosition();
  std::unique_ptr<Node> self = parent_ ? parent_->DetachChild(this) : nullptr;
  if (!self) {
    LogError("Node::SetParent on a node without an owner: " + name_);
    return;
  }
  newParent->AttachChild(std::move(self));
  if (keepWorldPosition) SetWorldPosition(world);
}

void Node::SetSiblingIndex(size_t index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find_if(v.begin(), v.end(), [this](const auto& p) { return p.get() == this; });
  if (it == v.end()) return;
  std::unique_ptr<Node> self = std::move(*it);
  v.erase(it);
  // The index counts places after the node was taken out: moving A to 2 in A, B, C, D gives B, C,
  // A, D. A larger index means the end, which SetAsLastSibling relies on.
  index = std::min(index, v.size());
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
  ++parent_->childOrderStamp_;
  // The busy list is kept in sibling order, so a move makes it stale, and the new epoch tells a
  // walk under way to stop using it.
  if (BusyContribution() != 0) {
    parent_->busyListStale_ = true;
    ++parent_->busyEpoch_;
  }
}

void Node::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->children_.size());
}

size_t Node::SiblingIndex() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i) {
    if (parent_->children_[i].get() == this) return i;
  }
  return 0;
}

std::string Node::Path() const {
  if (!parent_) return {};
  std::string up = parent_->Path();
  return up.empty() ? name_ : up + "/" + name_;
}

// Looks at all direct children before going deeper, so a direct child wins over a deeper node of
// the same name under an earlier sibling.
Node* Node::FindByName(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->name_ == name) return c.get();
  }
  for (const auto& c : children_) {
    if (Node* n = c->FindByName(name)) return n;
  }
  return nullptr;
}

// Takes the first child that matches each part and does not go back: with two children named
// "Panel", only the first is searched for the rest. An empty path answers this node.
Node* Node::FindPath(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Node* next = nullptr;
    for (const auto& c : cur->children_) {
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Node*>(cur);
}

// Calls fn on a node before its descendants. fn must not delete the node it is given, whose
// children are visited next.
void Node::ForEachDescendant(const std::function<void(Node*)>& fn) {
  for (size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    fn(c);
    c->ForEachDescendant(fn);
  }
}

bool Node::IsDescendantOf(const Node* other) const {
  for (const Node* p = parent_; p; p = p->parent_) {
    if (p == other) return true;
  }
  return false;
}

Node* Node::Root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

void Node::FillParent() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  size = {0, 0};
  position = {0, 0};
}

namespace {
Vec2 Rotate(Vec2 v, float degrees) {
  // Skips the trigonometry for the common unrotated case and leaves the vector exact.
  if (degrees == 0) return v;
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

// Measured from the parent's centre. In a 200 by 100 parent, anchors (0, 0) to (0.5, 1) span
// (-100, -50) to (0, 50), so the centre is (-50, 0).
Vec2 Node::AnchorCenterIn(Vec2 parentSize) const {
  Vec2 regionMin = (anchorMin - Vec2{0.5f, 0.5f}).Mul(parentSize);
  Vec2 regionMax = (anchorMax - Vec2{0.5f, 0.5f}).Mul(parentSize);
  return (regionMin + regionMax) * 0.5f;
}

Vec2 Node::RectSize() const {
  // Equal anchors take nothing from the parent: its size (a walk up the tree) is not needed.
  if (anchorMin == anchorMax) return size;
  // A root has no parent to stretch against, so the reference resolution stands in.
  Vec2 parentSize = parent_ ? parent_->RectSize() : Vec2{kReferenceWidth, kReferenceHeight};
  // With horizontal anchors 0 and 1 in a parent 750 wide, a size.x of -50 gives a width of 700.
  return (anchorMax - anchorMin).Mul(parentSize) + size;
}

void Node::ComputeWorld(Vec2& center, Vec2& worldScale, float& worldRot) const {
  Vec2 rectSize;
  ComputeWorld(center, worldScale, worldRot, rectSize);
}

void Node::ComputeWorld(Vec2& center, Vec2& worldScale, float& worldRot, Vec2& rectSize) const {
  // One walk up the tree: each node's size comes from its parent's, as RectSize would find it.
  if (!parent_) {
    center = position;
    worldScale = scale;
    worldRot = rotation;
    rectSize = RectSize();
    return;
  }
  Vec2 pc, ps, parentSize;
  float pr;
  parent_->ComputeWorld(pc, ps, pr, parentSize);
  // The offset is scaled, then rotated, then added to the parent's centre. With centred anchors,
  // position (10, 0) under a parent at (100, 0) with scale 2 and rotation 90 becomes (20, 0), then
  // (0, 20), and ends at (100, 20).
  center = pc + Rotate((AnchorCenterIn(parentSize) + position).Mul(ps), pr);
  worldScale = ps.Mul(scale);
  worldRot = pr + rotation;
  rectSize = anchorMin == anchorMax ? size : (anchorMax - anchorMin).Mul(parentSize) + size;
}

Rect Node::WorldRect() const {
  Vec2 c, s, rectSize;
  float r;
  ComputeWorld(c, s, r, rectSize);
  Vec2 sz = rectSize.Mul(s);
  // A negative scale mirrors the node but must not give a negative size. Rotation is left out:
  // this is the rectangle before turning about its centre.
  return {c, {std::fabs(sz.x), std::fabs(sz.y)}};
}

Vec2 Node::WorldPosition() const {
  Vec2 c, s;
  float r;
  ComputeWorld(c, s, r);
  return c;
}

Vec2 Node::WorldScale() const {
  Vec2 c, s;
  float r;
  ComputeWorld(c, s, r);
  return s;
}

void Node::WorldCenterAndScale(Vec2& center, Vec2& worldScale) const {
  float r;
  ComputeWorld(center, worldScale, r);
}

float Node::WorldAlpha() const {
  float a = alpha;
  for (const Node* p = parent_; p; p = p->parent_) a *= p->alpha;
  return a;
}

// Undoes the steps of ComputeWorld in reverse order: parent centre, rotation, scale, anchor
// offset. On an axis where the parent's scale is 0 the position cannot be recovered, so 0 is used
// instead of dividing.
Vec2 Node::WorldToLocal(Vec2 world) const {
  if (!parent_) return world;
  Vec2 pc, ps, parentSize;
  float pr;
  parent_->ComputeWorld(pc, ps, pr, parentSize);
  Vec2 v = Rotate(world - pc, -pr);
  Vec2 local{ps.x != 0 ? v.x / ps.x : 0, ps.y != 0 ? v.y / ps.y : 0};
  return local - AnchorCenterIn(parentSize);
}

Vec2 Node::LocalToWorld(Vec2 localInParent) const {
  if (!parent_) return localInParent;
  Vec2 pc, ps, parentSize;
  float pr;
  parent_->ComputeWorld(pc, ps, pr, parentSize);
  return pc + Rotate((AnchorCenterIn(parentSize) + localInParent).Mul(ps), pr);
}

void Node::SetWorldPosition(Vec2 world) { position = WorldToLocal(world); }

TaskHandle Node::StartTask(Task task) { return Engine::Get().Tasks().Start(this, std::move(task)); }
void Node::StopTask(TaskHandle handle) {
  if (handle) Engine::Get().Tasks().Stop(handle);
}
// Stops tasks only; tweens owned by the node go on, unlike in StopOwnedWork.
void Node::StopAllTasks() { Engine::Get().Tasks().StopOwnedBy(this); }

namespace {
// The arguments are taken by value because the coroutine outlives the call to Invoke; references
// would dangle after the first suspension.
Task InvokeAfter(double seconds, bool realtime, std::function<void()> fn) {
  if (realtime) {
    co_await WaitRealtime(seconds);
  } else {
    co_await Wait(seconds);
  }
  fn();
}
}  // namespace

TaskHandle Node::Invoke(float seconds, std::function<void()> fn, bool realtime) {
  return StartTask(InvokeAfter(seconds, realtime, std::move(fn)));
}

Animator* Node::EnsureAnimator() {
  if (!animator_) animator_ = std::make_unique<Animator>(this);  // idle until it plays
  return animator_.get();
}

void Node::RunStart() {
  // Cleared even when Start is not run below, so a node that was inactive at this moment is queued
  // again when it is next enabled.
  startPending_ = false;
  if (started_ || destroyRequested_ || !activeInHierarchy_) return;
  started_ = true;
  Start();
}

uint64_t Node::s_walkStamp = 0;

// Changes this node's count and carries the effect upwards. If a leaf goes from 1 to 0 under an
// active parent counting 3, the leaf leaves the parent's busy list and the parent counts 2. Under
// a hidden node the delta becomes 0 and the climb ends, but that node's own count stays right for
// when it is shown again.
void Node::AdjustBusy(int delta) {
  // Up the tree while what a node counts in its parent changes (an inactive node counts 0).
  for (Node* n = this; n && delta != 0;) {
    const int before = n->BusyContribution();
    n->busyCount_ += delta;
    const int after = n->BusyContribution();
    Node* parent = n->parent_;
    if (parent && (before != 0) != (after != 0)) parent->ChildBusyChanged(n, after != 0);
    delta = after - before;
    n = parent;
  }
}

// Call it after the flag has changed, with the contribution read before. The parent's list is
// touched only when the value crosses zero, its count on any difference.
void Node::BusyContributionChanged(int before) {
  const int after = BusyContribution();
  if (!parent_ || after == before) return;
  if ((before != 0) != (after != 0)) parent_->ChildBusyChanged(this, after != 0);
  parent_->AdjustBusy(after - before);
}

void Node::ChildBusyChanged(Node* child, bool busy) {
  ++busyEpoch_;
  if (busy) {
    // In order only when it is the last child; otherwise the list is rebuilt before the next walk.
    if (!busyListStale_ && !children_.empty() && children_.back().get() == child) {
      busyChildren_.push_back(child);
    } else {
      busyListStale_ = true;
    }
    return;
  }
  // Erasing keeps the order of the rest, so the list need not be marked stale.
  auto it = std::find(busyChildren_.begin(), busyChildren_.end(), child);
  if (it != busyChildren_.end()) busyChildren_.erase(it);
}

void Node::RebuildBusyChildren() {
  busyChildren_.clear();
  for (const auto& c : children_) {
    if (c->BusyContribution() != 0) busyChildren_.push_back(c.get());
  }
  busyListStale_ = false;
}

void Node::RefreshBusy() {
  const bool busy = !updateIsEmpty_ || (animator_ && animator_->IsPlaying());
  if (busy == selfBusy_) return;
  selfBusy_ = busy;
  AdjustBusy(busy ? 1 : -1);
}

void Node::RunUpdate(float dt) {
  // Only a root opens a new walk; called on a node with a parent, this goes on under the current
  // stamp.
  if (!parent_) ++s_walkStamp;
  UpdateSubtree(dt);
}

void Node::UpdateSubtree(float dt) {
  // Stamped before the early return, so a node that is skipped also counts as visited.
  walkStamp_ = s_walkStamp;
  if (busyCount_ == 0 || !activeInHierarchy_ || destroyRequested_) return;
  // A node whose Start has not run yet gets no Update, but the walk still goes on to its children.
  if (started_ && selfBusy_) {
    if (!updateIsEmpty_) {
      Update(dt);
      // The base Update ran: nothing to do per frame unless an animator plays.
      if (updateIsEmpty_) RefreshBusy();
    }
    if (animator_ && animator_->IsPlaying()) animator_->Tick();
  }
  // busyCount_ includes this node itself, so a count equal to its own share means that no child is
  // busy.
  if (busyCount_ == (selfBusy_ ? 1 : 0)) return;  // nothing below has per-frame work
  // Only the busy children, in sibling order. When the set or the order of children changes on
  // the way (a child's work started or ended something), the rest of the walk goes over the
  // children as they are now, skipping those already visited.
  if (busyListStale_) RebuildBusyChildren();
  // Read after the rebuild and compared after each child. On a change the loop must not touch
  // busyChildren_ again, as its elements may have shifted.
  const uint32_t epoch = busyEpoch_;
  for (size_t i = 0; i < busyChildren_.size(); ++i) {
    busyChildren_[i]->UpdateSubtree(dt);
    if (busyEpoch_ != epoch) {
      FinishWalkAfterChange(dt);
      return;
    }
  }
}

// Finds the last child carrying the current stamp and goes on behind it: if B was the last visited
// of A, B, C, D, then C and D are tried. A child put in before B waits for the next walk.
void Node::FinishWalkAfterChange(float dt) {
  // Go on after the last child visited, as a walk over all children by index would.
  size_t from = children_.size();
  while (from > 0 && children_[from - 1]->walkStamp_ != s_walkStamp) --from;
  // The size is read on each pass, so children appended during the walk are still reached in it.
  for (size_t i = from; i < children_.size(); ++i) {
    Node* child = children_[i].get();
    if (child->walkStamp_ != s_walkStamp && child->BusyContribution() != 0) child->UpdateSubtree(dt);
  }
}

}  // namespace eng
