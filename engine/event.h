#pragma once
// A notification without arguments: subscribers are called in order, synchronously. Subscribing
// returns an id for unsubscribing; a handler may unsubscribe itself while being called.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

class Event {
 public:
  using Id = uint64_t;
  Id Subscribe(std::function<void()> fn) {
    Id id = ++next_;
    handlers_.push_back({id, std::move(fn)});
    return id;
  }
  void Unsubscribe(Id id) {
    for (auto& h : handlers_) {
      if (h.first == id) h.second = nullptr;
    }
  }
  void Raise() {
    for (size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].second) {
        auto fn = handlers_[i].second;  // a handler may unsubscribe or subscribe
        fn();
      }
    }
    std::erase_if(handlers_, [](const auto& h) { return !h.second; });
  }
  void Clear() { handlers_.clear(); }
  size_t Count() const {
    size_t n = 0;
    for (auto& h : handlers_) n += h.second ? 1 : 0;
    return n;
  }

 private:
  std::vector<std::pair<Id, std::function<void()>>> handlers_;
  Id next_ = 0;
};

}  // namespace eng
