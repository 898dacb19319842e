#pragma once
// The platform's in-app review flow: a request for a flow, then its launch; both answer on a later
// frame with success or an error code. The stand-in's outcome is settable.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ReviewSdk {
 public:
  using Done = std::function<void(bool ok, int errorCode)>;
  virtual ~ReviewSdk() = default;
  virtual void RequestReviewFlow(Done done) = 0;
  virtual void LaunchReviewFlow(Done done) = 0;
};

class StandInReviewSdk : public ReviewSdk {
 public:
  enum class Outcome { Success, RequestFails, LaunchFails };
  // "success" | "request-fail" | "launch-fail".
  static std::optional<Outcome> ParseOutcome(const std::string& text);
  static constexpr int kRequestError = -1;  // as a platform without a review service answers
  static constexpr int kLaunchError = -2;

  StandInReviewSdk() = default;
  ~StandInReviewSdk() override;
  void SetOutcome(Outcome outcome) { outcome_ = outcome; }
  Outcome GetOutcome() const { return outcome_; }
  int Requests() const { return requests_; }
  int Launches() const { return launches_; }

  void RequestReviewFlow(Done done) override;
  void LaunchReviewFlow(Done done) override;

 private:
  void Later(std::function<void()> fn);
  Outcome outcome_ = Outcome::Success;
  int requests_ = 0;
  int launches_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
