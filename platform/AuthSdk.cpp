/*
 * Signs a player in anonymously, either through the game server or from a script, and reports the
 * result through a callback. The server path builds the params, posts them in the envelope, reads
 * the answer and sorts the result into Faulted or Completed. Both services share an alive_ flag
 * with their pending callbacks; once a destructor clears it, a late result is dropped and `done`
 * is not called.
 */
#include "platform/AuthSdk.h"

#include "engine/http_client.h"
#include "engine/log.h"
#include "platform/OwnedLater.h"
#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"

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
void NextFrame(const std::shared_ptr<bool>& owner, std::function<void()> fn) { OwnedLater::Run(owner, 0.0f, std::move(fn)); }
}  // namespace

ServerAuthSdk::ServerAuthSdk(std::function<std::string()> baseUrl, std::function<nlohmann::ordered_json()> commonFields,
                             std::function<std::string()> deviceId, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)),
      commonFields_(std::move(commonFields)),
      deviceId_(std::move(deviceId)),
      timeoutSeconds_(timeoutSeconds) {}

// The request itself is not cancelled here; its response is ignored when it arrives.
ServerAuthSdk::~ServerAuthSdk() { *alive_ = false; }

// The suppliers are asked anew for each sign-in, so the request carries their current values.
// commonFields_ and deviceId_ may be empty functions, but baseUrl_ is called unchecked and must be
// set.
void ServerAuthSdk::SignInAnonymouslyAsync(Done done) {
  nlohmann::ordered_json params = commonFields_ ? commonFields_() : nlohmann::ordered_json::object();
  params["deviceId"] = deviceId_ ? deviceId_() : std::string();
  std::weak_ptr<bool> alive = alive_;
  // The HTTP client calls back from a later Poll, never inside PostForm; offline it fails there.
  eng::Http().PostForm(baseUrl_() + "/Auth/signIn", {{"params", proto::RequestEnvelope::ParamsValue(params)}},
                       timeoutSeconds_, [alive, done = std::move(done)](const eng::HttpResponse& response) {
                         // The lambda captures the flag instead of `this` because it uses no
                         // members. Both tests count: the flag may be freed, or still held
                         // elsewhere but already false.
                         if (auto a = alive.lock(); !a || !*a) return;
                         if (!response.ok) {
                           eng::LogError("Auth/signIn: " + response.error);
                           if (done) done(AuthOutcome::Faulted, std::nullopt);
                           return;
                         }
                         std::string why;
                         // A successful HTTP response is not enough: an answer that Read rejects
                         // also ends as Faulted, with the reason in `why`.
                         std::optional<proto::Json> answer = proto::ServerAnswer::Read(response.body, nullptr, &why);
                         if (!answer) {
                           eng::LogError("Auth/signIn: " + why);
                           if (done) done(AuthOutcome::Faulted, std::nullopt);
                           return;
                         }
                         std::optional<AuthUser> user;
                         auto it = answer->find("userId");
                         // The type is checked before get, which would throw on a non-string. A
                         // "userId" of 7 or "" therefore ends as Completed without a user.
                         if (it != answer->end() && it->is_string() && !it->get<std::string>().empty()) {
                           user = AuthUser{it->get<std::string>()};
                         } else {
                           eng::LogError("Auth/signIn: the answer holds no user id");
                         }
                         if (done) done(AuthOutcome::Completed, std::move(user));
                       });
}

StandInAuthSdk::~StandInAuthSdk() { *alive_ = false; }

void StandInAuthSdk::SignInAnonymouslyAsync(Done done) {
  ++calls_;
  NextFrame(alive_, [this, done = std::move(done)] {
    std::optional<AuthUser> user;
    // The user goes out only with Completed: a Faulted script that keeps its default userId still
    // reports none.
    if (script_.outcome == AuthOutcome::Completed && script_.userId) user = AuthUser{*script_.userId};
    if (done) done(script_.outcome, user);
  });
}
