#include "platform/ReviewSdk.h"

#include "engine/tween.h"

std::optional<StandInReviewSdk::Outcome> StandInReviewSdk::ParseOutcome(const std::string& text) {
  if (text == "success") return Outcome::Success;
  if (text == "request-fail") return Outcome::RequestFails;
  if (text == "launch-fail") return Outcome::LaunchFails;
  return std::nullopt;
}

StandInReviewSdk::~StandInReviewSdk() { *alive_ = false; }

void StandInReviewSdk::Later(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  eng::tween::DelayedCall(
      0.0f,
      [alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      nullptr, true);
}

void StandInReviewSdk::RequestReviewFlow(Done done) {
  ++requests_;
  const bool ok = outcome_ != Outcome::RequestFails;
  Later([done = std::move(done), ok] {
    if (done) done(ok, ok ? 0 : kRequestError);
  });
}

void StandInReviewSdk::LaunchReviewFlow(Done done) {
  ++launches_;
  const bool ok = outcome_ != Outcome::LaunchFails;
  Later([done = std::move(done), ok] {
    if (done) done(ok, ok ? 0 : kLaunchError);
  });
}
