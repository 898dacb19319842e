#pragma once
// How the platform stand-ins answer "later", as the real services do: the call runs on the main
// thread after `seconds` of real time (0: the next frame), and not at all once its owner is gone.
// An owner keeps a `std::shared_ptr<bool> alive_` that its destructor sets to false.
//
//   StandInReviewSdk::~StandInReviewSdk() { *alive_ = false; }
//   OwnedLater::Run(alive_, 0.0f, [done] { done(true, 0); });
#include <functional>
#include <memory>

class OwnedLater {
 public:
  static void Run(const std::shared_ptr<bool>& owner, float seconds, std::function<void()> fn);
};
