#include "engine/node_pool.h"

#include "engine/animator.h"

namespace eng {

namespace {
// Whether every node of the subtree can go back to the state it is in now.
bool SubtreeReusable(const Node& node) {
  if (!node.CanBeReused()) return false;
  if (const Animator* animator = node.GetAnimator(); animator && !animator->IdleAsBuilt()) return false;
  if (node.IsLive() || node.IsDestroyed()) return false;
  for (const auto& child : node.Children()) {
    if (!SubtreeReusable(*child)) return false;
  }
  return true;
}

void KeepSubtree(Node& node) {
  node.KeepBuiltState();
  for (const auto& child : node.Children()) KeepSubtree(*child);
}
}  // namespace

std::shared_ptr<NodePool> NodePool::Make(Factory factory, size_t capacity) {
  return std::shared_ptr<NodePool>(new NodePool(std::move(factory), capacity));
}

NodePool::~NodePool() = default;

std::unique_ptr<Node> NodePool::Take() {
  if (!kept_.empty()) {
    std::unique_ptr<Node> node = std::move(kept_.back());
    kept_.pop_back();
    return node;
  }
  std::unique_ptr<Node> made = factory_ ? factory_() : nullptr;
  if (made && !made->Parent() && SubtreeReusable(*made)) {
    KeepSubtree(*made);
    made->pool_ = weak_from_this();
  }
  return made;
}

void NodePool::Release(std::unique_ptr<Node> node) {
  if (!node) return;
  if (std::shared_ptr<NodePool> pool = node->pool_.lock()) pool->Keep(std::move(node));
  // Otherwise it is deleted here.
}

namespace {
// The subtree still has the children it was built with (nothing was added, removed or moved).
bool SameShape(const Node& node) {
  if (!node.HasBuiltState()) return false;
  const auto& children = node.Children();
  if (!node.BuiltChildrenAre(children)) return false;
  for (const auto& child : children) {
    if (!SameShape(*child)) return false;
  }
  return true;
}

void RestoreSubtree(Node& node) {
  node.RestoreBuiltState();
  for (const auto& child : node.Children()) RestoreSubtree(*child);
}
}  // namespace

void NodePool::Keep(std::unique_ptr<Node> node) {
  if (kept_.size() >= capacity_ || node->Parent() || !SameShape(*node)) return;  // deleted
  RestoreSubtree(*node);
  kept_.push_back(std::move(node));
}

}  // namespace eng
