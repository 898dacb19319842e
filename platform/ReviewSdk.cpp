/*
 * Answers both steps of the review flow from one settable outcome, on a later frame. Each call
 * counts itself and fixes its result at once, so SetOutcome affects only later calls. The steps
 * are independent: a launch does not check for an earlier request.
 */
#include "platform/ReviewSdk.h"

#include "platform/OwnedLater.h"

std::optional<StandInReviewSdk::Outcome> StandInReviewSdk::ParseOutcome(const std::string& text) {
  if (text == "success") return Outcome::Success;
  if (text == "request-fail") return Outcome::RequestFails;
  if (text == "launch-fail") return Outcome::LaunchFails;
  return std::nullopt;
}

StandInReviewSdk::~StandInReviewSdk() { *alive_ = false; }

void StandInReviewSdk::Later(std::function<void()> fn) {
  OwnedLater::Run(alive_, 0.0f, std::move(fn));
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
