#pragma once
// A static notification that carries arguments (the lane touch events of TouchArea): handlers
// run in subscription order; a handler may unsubscribe itself while it runs.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class LaneSignal {
 public:
  using Id = uint64_t;
  using Handler = std::function<void(Args...)>;

  Id Subscribe(Handler fn) {
    handlers_.push_back({++next_, std::move(fn)});
    return next_;
  }
  void Unsubscribe(Id id) {
    for (auto& h : handlers_) {
      if (h.first == id) h.second = nullptr;
    }
  }
  void Raise(Args... args) {
    for (size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].second) {
        Handler fn = handlers_[i].second;
        fn(args...);
      }
    }
    std::erase_if(handlers_, [](const auto& h) { return !h.second; });
  }
  size_t Count() const {
    size_t n = 0;
    for (const auto& h : handlers_) n += h.second ? 1 : 0;
    return n;
  }

 private:
  std::vector<std::pair<Id, Handler>> handlers_;
  Id next_ = 0;
};
