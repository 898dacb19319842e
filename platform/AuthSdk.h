#pragma once
// Anonymous sign-in: the platform hands the game a stable user id without asking the player for
// anything. Every call completes asynchronously, on a later frame, through its callback (never
// inside the call), exactly once.
//
// The desktop service is the game server's own sign-in endpoint ("{base}/Auth/signIn"): it posts
// the caller's common fields plus "deviceId" in the server envelope and reads the new id from
// "userId". The id is the player's only credential: it is never written to a log.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// How a sign-in call ended.
enum class AuthOutcome { Completed, Faulted, Canceled };
// "Completed", "Faulted", "Canceled".
const char* AuthOutcomeName(AuthOutcome outcome);

struct AuthUser {
  std::string userId;
};

class AuthSdk {
 public:
  using Done = std::function<void(AuthOutcome outcome, std::optional<AuthUser> user)>;
  virtual ~AuthSdk() = default;
  // A Completed outcome may still come without a user (the service knows none).
  virtual void SignInAnonymouslyAsync(Done done) = 0;
};

// Signs in against the game server. `baseUrl` is the server's origin (no trailing slash);
// `commonFields` gives the fields every server request starts with, "deviceId" is appended.
// A network failure, an HTTP error or a refused answer is Faulted; an answer without a usable
// "userId" is Completed without a user.
class ServerAuthSdk : public AuthSdk {
 public:
  ServerAuthSdk(std::function<std::string()> baseUrl, std::function<nlohmann::ordered_json()> commonFields,
                std::function<std::string()> deviceId, double timeoutSeconds = 15.0);
  ~ServerAuthSdk() override;
  void SignInAnonymouslyAsync(Done done) override;

 private:
  std::function<std::string()> baseUrl_;
  std::function<nlohmann::ordered_json()> commonFields_;
  std::function<std::string()> deviceId_;
  double timeoutSeconds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A scripted service for tests: plays the given outcome on the next engine frame.
class StandInAuthSdk : public AuthSdk {
 public:
  struct Script {
    AuthOutcome outcome = AuthOutcome::Completed;
    std::optional<std::string> userId = std::string("0123456789abcdef0123456789abcdef");
  };
  explicit StandInAuthSdk(Script script) : script_(std::move(script)) {}
  ~StandInAuthSdk() override;
  void SignInAnonymouslyAsync(Done done) override;
  int Calls() const { return calls_; }

 private:
  Script script_;
  int calls_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
