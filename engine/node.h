#pragma once
// The node tree. A node has a name, an active flag, a rectangle laid out against its parent
// (anchors, position, size, scale, rotation), an opacity that multiplies down the tree, children it
// owns, tasks and tweens that die with it, and lifecycle hooks:
//   OnCreated  - the node entered a live tree for the first time
//   OnEnable   - it became active in the hierarchy (also right after OnCreated when active)
//   Start      - before its first Update (at the start of the next update phase)
//   Update     - once per frame while active in the hierarchy
//   OnDisable  - it stopped being active in the hierarchy (also before destruction)
//   OnDestroyed- it is being destroyed (Destroy() defers this to the end of the frame)
// Nodes are drawn parent first, then children in order; later siblings draw on top and take taps
// first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"

namespace eng {

class Renderer;
class Animator;
class NodePool;
struct PointerEvent;

// What a node draws with: its world rectangle, rotation and accumulated opacity.
struct DrawState {
  Rect rect;             // world rectangle (reference coordinates, y up), already scaled
  float rotation = 0;    // degrees, counter-clockwise
  float alpha = 1;       // product of the opacities from the root down
};

class Node {
 public:
  explicit Node(std::string name = "Node");
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // --- identity and tree ---
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Node* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  Node* Child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  // Takes ownership; returns the raw pointer for convenience.
  template <class T>
  T* AddChild(std::unique_ptr<T> child) {
    T* raw = child.get();
    AttachChild(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }
  // Creates a child of type T with the given constructor arguments.
  template <class T = Node, class... Args>
  T* Add(Args&&... args) {
    return AddChild(std::make_unique<T>(std::forward<Args>(args)...));
  }
  // Moves this node under a new parent, keeping it alive (and its world position when asked).
  void SetParent(Node* newParent, bool keepWorldPosition = false);
  void SetSiblingIndex(size_t index);
  void SetAsLastSibling();
  // Changes whenever a child is added, taken away or moved: who keeps a child at a place in the
  // order looks again only then.
  uint64_t ChildOrderStamp() const { return childOrderStamp_; }
  size_t SiblingIndex() const;
  // Path from the root, names joined by '/', root name excluded ("Popups/ShopPopup/btnClose").
  std::string Path() const;
  // Depth-first search of the subtree (this node excluded) for a name.
  Node* FindByName(std::string_view name) const;
  // Slash-separated path relative to this node ("Panel/btnClose").
  Node* FindPath(std::string_view path) const;
  template <class T>
  T* FindComponent() const;  // first descendant (or this) of type T
  void ForEachDescendant(const std::function<void(Node*)>& fn);
  bool IsDescendantOf(const Node* other) const;
  // The top of the tree this node is in (the scene root or the persistent root when live).
  Node* Root();

  // --- activity ---
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool IsLive() const { return live_; }          // in a running tree
  bool IsDestroyed() const { return destroyRequested_; }
  // Deferred: the node leaves the tree and is deleted at the end of the frame.
  void Destroy();

  // --- layout (reference units) ---
  // Anchors are fractions of the parent's rectangle; equal anchors place the node's centre at that
  // point plus `position`, with `size`. Split anchors stretch: the node spans the anchor region
  // grown by `size` (so size 0 fills it exactly), shifted by `position`.
  Vec2 position;
  Vec2 size{100, 100};
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 scale{1, 1};
  float rotation = 0;  // degrees
  float alpha = 1;     // own opacity, multiplies down the tree
  // Taps: raycastTarget makes this node's rectangle catch pointer events (and block what is
  // below); blocksRaycasts=false makes the whole subtree transparent to taps.
  bool raycastTarget = false;
  bool blocksRaycasts = true;
  // Children are clipped to this node's rectangle (scroll views).
  bool clipChildren = false;

  void FillParent();  // anchors 0..1, size 0, position 0
  void SetAnchors(Vec2 min, Vec2 max) { anchorMin = min; anchorMax = max; }
  // The size this node actually has after anchoring.
  Vec2 RectSize() const;
  // World (reference) rectangle and transform.
  Rect WorldRect() const;
  Vec2 WorldPosition() const;                 // world centre
  void SetWorldPosition(Vec2 world);
  Vec2 WorldScale() const;
  // Both in one walk up the tree.
  void WorldCenterAndScale(Vec2& center, Vec2& worldScale) const;
  float WorldAlpha() const;
  Vec2 WorldToLocal(Vec2 world) const;        // into the parent's space as `position` uses it
  Vec2 LocalToWorld(Vec2 localInParent) const;

  // --- tasks and tweens owned by this node ---
  // Starts a task now (it runs until its first suspension before this returns).
  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle handle);
  void StopAllTasks();
  // Runs fn after `seconds` of game time (or real time) unless the node dies first.
  TaskHandle Invoke(float seconds, std::function<void()> fn, bool realtime = false);

  // --- animation ---
  Animator* GetAnimator() const { return animator_.get(); }
  Animator* EnsureAnimator();
  // Named events from animation clips land here (and in the animator's onEvent).
  virtual void OnAnimationEvent(const std::string& /*event*/) {}

  // --- hooks ---
  virtual void OnCreated() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base does nothing and marks the node as having no per-frame work, so the frame loop stops
  // calling it; an override never needs to call Node::Update.
  virtual void Update(float /*dt*/) { updateIsEmpty_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroyed() {}
  // App sent to the background (true) or back to the foreground (false); every active node.
  virtual void OnApplicationPause(bool /*paused*/) {}

  // Drawing: called with the state of this node; children are drawn by the engine afterwards.
  virtual void Draw(Renderer& /*renderer*/, const DrawState& /*state*/) {}

  // Pointer events arrive at the topmost raycast target and bubble to its ancestors until a
  // handler returns true. The node that took the press gets Up and Click; a node that takes
  // BeginDrag gets Drag and EndDrag (and cancels the press when it is another node).
  virtual bool OnPointerDown(const PointerEvent&) { return false; }
  virtual bool OnPointerUp(const PointerEvent&) { return false; }
  virtual bool OnPointerClick(const PointerEvent&) { return false; }
  virtual bool OnBeginDrag(const PointerEvent&) { return false; }
  virtual bool OnDrag(const PointerEvent&) { return false; }
  virtual bool OnEndDrag(const PointerEvent&) { return false; }
  // Whether taps on this node do anything (buttons: interactable); the console reports it.
  virtual bool IsInteractable() const { return true; }
  // The text a node shows, for the console's find command (texts, buttons' labels).
  virtual std::string DebugText() const { return {}; }

  // A token that turns false when the node is deleted (or handed back to its NodePool); see
  // NodeRef.
  std::shared_ptr<bool> AliveToken() const { return alive_; }

  // --- reuse (NodePool) ---
  // Whether this node can go back to the state it was built in. Only classes that say so can: a
  // class with fields of its own that change after it is built returns true for its own type and
  // keeps and restores those fields in the two hooks below (calling its base's).
  virtual bool CanBeReused() const;
  // Remembers the built state (called once, before the node first enters a tree).
  virtual void KeepBuiltState();
  // Goes back to it (the node is out of every tree, its work stopped).
  virtual void RestoreBuiltState();
  bool HasBuiltState() const { return built_ != nullptr; }
  // Whether these are the children it was built with, in that order.
  bool BuiltChildrenAre(const std::vector<std::unique_ptr<Node>>& children) const;

  // Engine internals.
  void AttachChild(std::unique_ptr<Node> child);
  std::unique_ptr<Node> DetachChild(Node* child);
  void MakeLiveRoot();  // marks a root node as live and active
  void RunUpdate(float dt);
  void RunStart();
  bool startPending_ = false;
  bool started_ = false;
  // Set once a task or a tween has been started with this node as its owner; a node that never
  // owned one has nothing to stop when it dies.
  bool ownedTimedWork_ = false;
  void StopOwnedWork();
  void DestroyNowRecursive();  // hooks then deletion bookkeeping (children first)

 private:
  void PropagateLive();
  void RefreshActive(bool parentActive);
  void ComputeWorld(Vec2& center, Vec2& worldScale, float& worldRot) const;
  void ComputeWorld(Vec2& center, Vec2& worldScale, float& worldRot, Vec2& rectSize) const;
  // The anchor region's centre in the parent's space, from the parent's size.
  Vec2 AnchorCenterIn(Vec2 parentSize) const;

  std::string name_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  uint64_t childOrderStamp_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool live_ = false;
  bool created_ = false;
  bool destroyRequested_ = false;
  bool updateIsEmpty_ = false;
  // Nodes of this subtree (this one included) with per-frame work: an Update of their own or a
  // playing animator. A child counts in its parent only while it is active and not destroyed
  // (BusyContribution), so the update walk never enters a hidden or dying subtree.
  int busyCount_ = 1;
  int BusyContribution() const { return activeSelf_ && !destroyRequested_ ? busyCount_ : 0; }
  // Passes a change of BusyContribution (from `before`) on to the parent.
  void BusyContributionChanged(int before);
  // Whether this node itself counts in busyCount_: an Update of its own, or an animator playing.
  bool selfBusy_ = true;
  void AdjustBusy(int delta);
  // Counts this node in or out of busyCount_ after its Update or its animator changed.
  void RefreshBusy();
  // The children whose BusyContribution is above 0, in sibling order: the walk visits only those.
  // Rebuilt before the walk when an ordered insert is due; busyEpoch_ moves on with every change,
  // which tells a walk under way to finish over children_ instead.
  std::vector<Node*> busyChildren_;
  uint32_t busyEpoch_ = 0;
  bool busyListStale_ = false;
  // The update walk this node was last visited in (walks of a root count up s_walkStamp).
  uint64_t walkStamp_ = 0;
  static uint64_t s_walkStamp;
  void ChildBusyChanged(Node* child, bool busy);
  void RebuildBusyChildren();
  void FinishWalkAfterChange(float dt);
  // The walk below a root (RunUpdate starts a new one there).
  void UpdateSubtree(float dt);
  friend class Animator;
  friend class NodePool;
  std::unique_ptr<Animator> animator_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // What a reusable node goes back to, and the pool that takes the root back when it is destroyed.
  struct BuiltState;
  std::unique_ptr<BuiltState> built_;
  std::weak_ptr<NodePool> pool_;
};

// A weak reference to a node: Get() is null once the node has been deleted.
template <class T>
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(T* node) : node_(node), alive_(node ? node->AliveToken() : nullptr) {}  // NOLINT
  T* Get() const { return (alive_ && *alive_) ? node_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  T* node_ = nullptr;
  std::shared_ptr<bool> alive_;
};

template <class T>
T* Node::FindComponent() const {
  if (auto* self = dynamic_cast<T*>(const_cast<Node*>(this))) return self;
  for (const auto& c : children_) {
    if (T* found = c->FindComponent<T>()) return found;
  }
  return nullptr;
}

}  // namespace eng
