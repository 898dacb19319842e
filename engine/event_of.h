#pragma once
// A notification that carries one value: like Event, subscribers are called in order,
// synchronously, and a handler may unsubscribe itself while being called.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

template <class Arg>
class EventOf {
 public:
  using Id = uint64_t;
  Id Subscribe(std::function<void(Arg)> fn) {
    Id id = ++next_;
    handlers_.push_back({id, std::move(fn)});
    return id;
  }
  void Unsubscribe(Id id) {
    for (auto& h : handlers_) {
      if (h.first == id) h.second = nullptr;
    }
  }
  void Raise(Arg value) {
    for (size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].second) {
        auto fn = handlers_[i].second;  // a handler may unsubscribe or subscribe
        fn(value);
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
  std::vector<std::pair<Id, std::function<void(Arg)>>> handlers_;
  Id next_ = 0;
};

}  // namespace eng
