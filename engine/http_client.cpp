#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "engine/log.h"

namespace eng {

struct HttpClient::Request {
  int id = 0;
  CURL* easy = nullptr;
  Callback callback;
  std::string postData;
  std::string body;
  std::string failure;  // set for requests that fail without a transfer
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Request() {
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) LogError("HttpClient: curl_global_init failed");
  });
}

std::string EscapeForm(CURL* easy, const std::string& text) {
  char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
  if (!escaped) return std::string();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}
}  // namespace

HttpClient::HttpClient() {
  GlobalInit();
  multi_ = curl_multi_init();
  if (!multi_) LogError("HttpClient: curl_multi_init failed; every request will fail");
}

HttpClient::~HttpClient() {
  CancelAll();
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

int HttpClient::PostForm(const std::string& url, const FormFields& fields, double timeoutSeconds,
                         Callback callback) {
  auto request = std::make_unique<Request>();
  request->callback = std::move(callback);
  request->easy = curl_easy_init();
  if (request->easy) {
    CURL* easy = request->easy;
    std::string& data = request->postData;
    for (const auto& [name, value] : fields) {
      if (!data.empty()) data += '&';
      data += EscapeForm(easy, name);
      data += '=';
      data += EscapeForm(easy, value);
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
  }
  if (request->easy && timeoutSeconds > 0)
    curl_easy_setopt(request->easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(timeoutSeconds * 1000.0)));
  return Start(std::move(request));
}

int HttpClient::Get(const std::string& url, double timeoutSeconds, Callback callback) {
  auto request = std::make_unique<Request>();
  request->callback = std::move(callback);
  request->easy = curl_easy_init();
  if (request->easy) {
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Picture downloads are often redirected; stay on http(s) and stop after a few hops.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (timeoutSeconds > 0)
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(timeoutSeconds * 1000.0)));
  }
  return Start(std::move(request));
}

int HttpClient::Start(std::unique_ptr<Request> request) {
  request->id = nextId_;
  nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  const int id = request->id;
  if (!reachable_) {
    request->failure = "offline";
    offline_.push_back(std::move(request));
    return id;
  }
  CURL* easy = request->easy;
  if (!easy || !multi_) {
    request->failure = "cannot start request";
    offline_.push_back(std::move(request));
    return id;
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request->body);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
#ifdef VOLTARA_VERSION
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Voltara/" VOLTARA_VERSION);
#endif
  if (curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
    request->failure = "cannot start request";
    offline_.push_back(std::move(request));
    return id;
  }
  active_[easy] = std::move(request);
  return id;
}

void HttpClient::Poll() {
  std::vector<std::pair<Callback, HttpResponse>> finished;
  // Failures queued before this call (offline, or a request that could not start).
  std::vector<std::unique_ptr<Request>> failed;
  failed.swap(offline_);
  for (auto& request : failed) {
    HttpResponse response;
    response.error = request->failure;
    finished.emplace_back(std::move(request->callback), std::move(response));
  }
  if (multi_ && !active_.empty()) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = active_.find(message->easy_handle);
      if (it == active_.end()) continue;
      std::unique_ptr<Request> request = std::move(it->second);
      active_.erase(it);
      curl_multi_remove_handle(Multi(multi_), request->easy);
      const CURLcode result = message->data.result;
      HttpResponse response;
      curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &response.status);
      response.body = std::move(request->body);
      response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
      if (result != CURLE_OK)
        response.error = request->errorBuffer[0] ? request->errorBuffer : curl_easy_strerror(result);
      else if (response.status < 200 || response.status > 299)
        response.error = "HTTP status " + std::to_string(response.status);
      response.ok = result == CURLE_OK && response.status >= 200 && response.status <= 299;
      finished.emplace_back(std::move(request->callback), std::move(response));
    }
  }
  // A callback may start requests (they run from the next Poll) or cancel everything, which
  // also drops the callbacks still waiting in this batch.
  const unsigned generation = cancelGeneration_;
  delivering_ = finished.size();
  for (auto& [callback, response] : finished) {
    if (cancelGeneration_ != generation) break;
    --delivering_;
    if (callback) callback(response);
  }
  delivering_ = 0;
}

void HttpClient::CancelAll() {
  if (multi_)
    for (auto& [easy, request] : active_) curl_multi_remove_handle(Multi(multi_), easy);
  active_.clear();
  offline_.clear();
  ++cancelGeneration_;
  delivering_ = 0;
}

size_t HttpClient::Pending() const { return active_.size() + offline_.size() + delivering_; }

void HttpClient::SetReachable(bool reachable) {
  reachable_ = reachable;
  if (reachable) return;
  for (auto& [easy, request] : active_) {
    curl_multi_remove_handle(Multi(multi_), easy);
    request->failure = "offline";
    offline_.push_back(std::move(request));
  }
  active_.clear();
  std::sort(offline_.begin(), offline_.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
}

HttpClient& Http() {
  static HttpClient client;
  return client;
}

}  // namespace eng
