#include "server/LumWebRequest.h"

#include <memory>

#include "engine/device_info.h"
#include "engine/http_client.h"
#include "engine/log.h"

std::optional<int> LumWebRequest::POST(const std::string& url, const Form& form, Callback callback, int timeout) {
  return POSTSeconds(url, form, std::move(callback), static_cast<double>(timeout));
}

std::optional<int> LumWebRequest::POSTSeconds(const std::string& url, const Form& form, Callback callback,
                                              double timeoutSeconds) {
  if (!eng::Device().reachable || !eng::Http().Reachable()) {
    if (callback) callback(std::nullopt);
    return std::nullopt;
  }
  ++*inFlight_;
  // The callback may run after this service was torn down (app quit): the counter is touched
  // only while its owner lives.
  std::weak_ptr<size_t> counter = inFlight_;
  return eng::Http().PostForm(url, form, timeoutSeconds, [counter, callback = std::move(callback)](const eng::HttpResponse& response) {
    if (std::shared_ptr<size_t> n = counter.lock(); n && *n > 0) --*n;
    // A transfer that completed counts with any status below 400; the client reports the
    // statuses outside 2xx as an "HTTP status N" error, which is not a transfer failure.
    const bool transferred = response.error.empty() || response.error.rfind("HTTP status ", 0) == 0;
    if (!transferred || response.timedOut || response.status >= 400) {
      eng::LogError("LumWebRequest: " + (response.error.empty() ? std::string("request failed") : response.error));
      if (callback) callback(std::nullopt);
      return;
    }
    if (callback) callback(response.body);
  });
}
