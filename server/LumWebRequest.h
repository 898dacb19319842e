#pragma once
// Sends the game's form posts and hands each answer text to its callback. It keeps nothing of its
// own between requests: every request is independent, nothing is queued, retried or cancelled,
// and a request whose scene ended still calls back (this service lives across scenes).
//
// The callback runs exactly once, on the main thread: with the body when the transfer completed
// with a status below 400, with nothing on a network error, a time-out or an HTTP error (the
// error text goes to the log). While the device is unreachable nothing is sent and the callback
// runs at once, before POST returns.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/LumSingleton.h"

class LumWebRequest : public LumSingleton<LumWebRequest> {
 public:
  using Form = std::vector<std::pair<std::string, std::string>>;
  using Callback = std::function<void(std::optional<std::string>)>;

  // Returns the request handle, or nothing when no request was sent.
  std::optional<int> POST(const std::string& url, const Form& form, Callback callback, int timeout);
  // Same with a time-out in seconds that may be fractional (tests use short ones).
  std::optional<int> POSTSeconds(const std::string& url, const Form& form, Callback callback, double timeoutSeconds);

  // Requests sent whose callbacks have not run yet.
  size_t InFlight() const { return *inFlight_; }

 private:
  std::shared_ptr<size_t> inFlight_ = std::make_shared<size_t>(0);
};
