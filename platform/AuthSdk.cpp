#include "platform/AuthSdk.h"

#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/tween.h"

const char* AuthOutcomeName(AuthOutcome outcome) {
  switch (outcome) {
    case AuthOutcome::Completed:
      return "Completed";
    case AuthOutcome::Faulted:
      return "Faulted";
    case AuthOutcome::Canceled:
      return "Canceled";
  }
  return "Faulted";
}

namespace {
// Runs fn on the next frame unless the owner is gone by then.
void NextFrame(const std::shared_ptr<bool>& owner, std::function<void()> fn) {
  std::weak_ptr<bool> alive = owner;
  eng::tween::DelayedCall(
      0.0f,
      [alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
      },
      nullptr, true);
}
}  // namespace

ServerAuthSdk::ServerAuthSdk(std::function<std::string()> baseUrl, std::function<nlohmann::ordered_json()> commonFields,
                             std::function<std::string()> deviceId, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)),
      commonFields_(std::move(commonFields)),
      deviceId_(std::move(deviceId)),
      timeoutSeconds_(timeoutSeconds) {}

ServerAuthSdk::~ServerAuthSdk() { *alive_ = false; }

void ServerAuthSdk::SignInAnonymouslyAsync(Done done) {
  NextFrame(alive_, [done = std::move(done)] {
    if (done) done(AuthOutcome::Faulted, std::nullopt);
  });
}

StandInAuthSdk::~StandInAuthSdk() { *alive_ = false; }

void StandInAuthSdk::SignInAnonymouslyAsync(Done done) {
  ++calls_;
  NextFrame(alive_, [this, done = std::move(done)] {
    std::optional<AuthUser> user;
    if (script_.outcome == AuthOutcome::Completed && script_.userId) user = AuthUser{*script_.userId};
    if (done) done(script_.outcome, user);
  });
}
