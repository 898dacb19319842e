#pragma once
// Keeps finished nodes of one kind for reuse. Take() hands out a node as the factory builds it:
// a kept one put back to the state it was built in, or a new one. A node taken from a pool goes
// back to it, instead of being deleted, when it is destroyed (Node::Destroy, at the end of the
// frame); to the tree and to every NodeRef it is gone all the same, and its hooks run again from
// OnCreated when it is attached next time.
//
//   auto pool = eng::NodePool::Make([] { return BuildSpark(); }, 16);
//   parent->AddChild(pool->Take());
//
// Only a subtree whose every node can be reused (Node::CanBeReused, an animator that has not
// played yet) is kept; others are deleted as usual. A node whose children changed while it was in
// use is deleted too, and so is one that comes back to a full pool or to a pool that is gone.
#include <functional>
#include <memory>
#include <vector>

#include "engine/node.h"

namespace eng {

class NodePool : public std::enable_shared_from_this<NodePool> {
 public:
  using Factory = std::function<std::unique_ptr<Node>()>;
  static std::shared_ptr<NodePool> Make(Factory factory, size_t capacity = 32);
  ~NodePool();

  // A node ready to be attached (null when the factory makes none).
  std::unique_ptr<Node> Take();
  size_t KeptCount() const { return kept_.size(); }
  size_t Capacity() const { return capacity_; }

  // Where a destroyed node goes once it left its parent: back to its pool, or deleted.
  static void Release(std::unique_ptr<Node> node);

 private:
  NodePool(Factory factory, size_t capacity) : factory_(std::move(factory)), capacity_(capacity) {}
  void Keep(std::unique_ptr<Node> node);
  Factory factory_;
  size_t capacity_;
  std::vector<std::unique_ptr<Node>> kept_;
};

}  // namespace eng
