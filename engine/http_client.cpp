/*
 * Runs HTTP requests without waiting for the answer, on a libcurl that is loaded at run time. A
 * request gets its id at once and then waits for the library, joins the multi handle or queues as
 * a failure. Poll moves requests along and is the one place where callbacks run, so it has to be
 * called regularly. Until Poll collects the result, a request sits in waiting_, active_ or
 * offline_. Nothing here locks, so starting, polling and cancelling belong on one thread.
 */
#include "engine/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/log.h"
#include "engine/shared_library.h"

namespace eng {

// libcurl is opened at run time: with TLS, Kerberos, LDAP, SSH and the rest behind it, it is a
// quarter of the libraries the game would otherwise load and relocate before main.
#define VOLTARA_CURL_FUNCTIONS(X)                                                                 \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo) \
  X(curl_easy_escape) X(curl_easy_strerror) X(curl_free) X(curl_multi_init) X(curl_multi_cleanup)     \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)

// One pointer per name in the list above, typed from curl's own header. A function added to the
// list is declared here and resolved in Curl() without further edits.
struct CurlApi {
#define VOLTARA_CURL_POINTER(name) decltype(&::name) name = nullptr;
  VOLTARA_CURL_FUNCTIONS(VOLTARA_CURL_POINTER)
#undef VOLTARA_CURL_POINTER
};

namespace {
// curl_global_init sets up TLS (OpenSSL reads its configuration): a few milliseconds that run
// where the library opens, a preload's worker when there was one.
SharedLibrary& CurlLibrary() {
  static SharedLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}, [](SharedLibrary::Handle handle) {
    auto init = reinterpret_cast<decltype(&::curl_global_init)>(SharedLibrary::SymbolIn(handle, "curl_global_init"));
    if (init && init(CURL_GLOBAL_DEFAULT) != CURLE_OK) LogError("HttpClient: curl_global_init failed");
  });
  return library;
}

// libcurl's functions, resolved on first use; null (logged once) when the library or one of them
// is missing.
const CurlApi* Curl() {
  // The initializer runs once, and its result is kept even when it is null, so a failed load is
  // not tried again. Resolving goes on after a missing function so that each one gets logged.
  static const CurlApi* api = []() -> const CurlApi* {
    static CurlApi table;
    SharedLibrary& library = CurlLibrary();
    if (!library.Open()) return nullptr;
    bool complete = true;
#define VOLTARA_CURL_RESOLVE(name)                                            \
  table.name = reinterpret_cast<decltype(&::name)>(library.Symbol(#name));     \
  if (!table.name) {                                                           \
    LogError("HttpClient: libcurl lacks " #name);                             \
    complete = false;                                                          \
  }
    VOLTARA_CURL_FUNCTIONS(VOLTARA_CURL_RESOLVE)
#undef VOLTARA_CURL_RESOLVE
    return complete ? &table : nullptr;
  }();
  return api;
}
}  // namespace

void HttpClient::PreloadLibrary() { CurlLibrary().Preload(); }

// libcurl holds raw pointers to postData, body and errorBuffer during a transfer. The object
// therefore stays at one heap address, and only the unique_ptr to it moves between containers.
struct HttpClient::Request {
  int id = 0;
  CURL* easy = nullptr;
  Callback callback;
  // What to send; kept as given until the transfer starts (while libcurl still loads).
  std::string url;
  bool post = false;
  FormFields fields;
  double timeoutSeconds = 0;
  std::string postData;
  std::string body;
  std::string failure;  // set for requests that fail without a transfer
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Request() {
    // The handle must have left the multi handle by now, so the code that drops an active request
    // removes it there first.
    if (easy) Curl()->curl_easy_cleanup(easy);  // only an open library made it
  }
};

namespace {
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// libcurl delivers the body in pieces without a terminating NUL. Returning any other number than
// the bytes offered would make it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Percent-encodes one name or value so that its own '&' and '=' cannot pass for separators: "a
// b&c" becomes "a%20b%26c". The result is libcurl's memory and goes back through curl_free.
std::string EscapeForm(const CurlApi& curl, CURL* easy, const std::string& text) {
  char* escaped = curl.curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
  if (!escaped) return std::string();
  std::string out(escaped);
  curl.curl_free(escaped);
  return out;
}
}  // namespace

HttpClient::HttpClient() = default;

// The easy handles have to be detached before the multi handle goes, hence CancelAll first. curl_
// is set whenever multi_ is.
HttpClient::~HttpClient() {
  CancelAll();
  if (multi_) curl_->curl_multi_cleanup(Multi(multi_));
}

int HttpClient::PostForm(const std::string& url, const FormFields& fields, double timeoutSeconds,
                         Callback callback) {
  auto request = std::make_unique<Request>();
  request->callback = std::move(callback);
  request->url = url;
  request->post = true;
  request->fields = fields;
  request->timeoutSeconds = timeoutSeconds;
  return Start(std::move(request));
}

int HttpClient::Get(const std::string& url, double timeoutSeconds, Callback callback) {
  auto request = std::make_unique<Request>();
  request->callback = std::move(callback);
  request->url = url;
  request->timeoutSeconds = timeoutSeconds;
  return Start(std::move(request));
}

// Does not run the callback itself, even when offline: the failure is queued for Poll, so the
// caller has the id before any answer arrives.
int HttpClient::Start(std::unique_ptr<Request> request) {
  request->id = nextId_;
  // Wraps to 1, since incrementing INT_MAX would overflow.
  nextId_ = nextId_ == INT_MAX ? 1 : nextId_ + 1;
  const int id = request->id;
  if (!reachable_) {
    request->failure = "offline";
    offline_.push_back(std::move(request));
  } else if (!CurlLibrary().Ready()) {
    waiting_.push_back(std::move(request));  // started by the first Poll that finds libcurl open
  } else {
    Transfer(std::move(request));
  }
  return id;
}

// Takes ownership and leaves the request either in active_ or, with its failure text set, in
// offline_. The multi handle is created on the first transfer; if that fails, later requests try
// again but the log gets one line.
void HttpClient::Transfer(std::unique_ptr<Request> request) {
  if (!multi_) {
    static bool reported = false;
    const CurlApi* curl = Curl();
    multi_ = curl ? curl->curl_multi_init() : nullptr;
    if (multi_) {
      curl_ = curl;
    } else if (!reported) {
      reported = true;
      LogError("HttpClient: no libcurl multi handle; requests fail");
    }
  }
  request->easy = multi_ ? curl_->curl_easy_init() : nullptr;
  CURL* easy = request->easy;
  if (!easy) {
    request->failure = "cannot start request";
    offline_.push_back(std::move(request));
    return;
  }
  const CurlApi& curl = *curl_;
  curl.curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
  if (request->post) {
    std::string& data = request->postData;
    for (const auto& [name, value] : request->fields) {
      if (!data.empty()) data += '&';
      data += EscapeForm(curl, easy, name);
      data += '=';
      data += EscapeForm(curl, easy, value);
    }
    request->fields.clear();
    // CURLOPT_POSTFIELDS does not copy the data, which is why it lives in the request. Fields a=1
    // and b="x y" are sent as "a=1&b=x%20y".
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.c_str());
    curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
  } else {
    curl.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Picture downloads are often redirected; stay on http(s) and stop after a few hops.
    curl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  // Rounded up because libcurl takes 0 as no limit: 0.0004 s becomes 1 ms. A timeout of zero or
  // less leaves the option unset.
  if (request->timeoutSeconds > 0) {
    curl.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(request->timeoutSeconds * 1000.0)));
  }
  curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request->body);
  curl.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorBuffer);
  // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
  // several threads.
  curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
#ifdef VOLTARA_VERSION
  curl.curl_easy_setopt(easy, CURLOPT_USERAGENT, "Voltara/" VOLTARA_VERSION);
#endif
  if (curl.curl_multi_add_handle(Multi(multi_), easy) != CURLM_OK) {
    request->failure = "cannot start request";
    offline_.push_back(std::move(request));
    return;
  }
  // Keyed by the easy handle, because that is what libcurl's completion messages carry.
  active_[easy] = std::move(request);
}

void HttpClient::Poll() {
  // Called every frame; most frames have nothing in flight.
  if (waiting_.empty() && offline_.empty() && active_.empty()) {
    delivering_ = 0;
    return;
  }
  // A request that fails to start lands in offline_ and is therefore still reported by this same
  // call.
  if (!waiting_.empty() && CurlLibrary().Ready()) {
    std::vector<std::unique_ptr<Request>> ready;
    ready.swap(waiting_);
    for (auto& request : ready) Transfer(std::move(request));
  }
  std::vector<std::pair<Callback, HttpResponse>> finished;
  // Failures queued before this call (offline, or a request that could not start).
  std::vector<std::unique_ptr<Request>> failed;
  // Emptied before any callback runs, so a request that a callback starts while offline is
  // reported by the next Poll.
  failed.swap(offline_);
  for (auto& request : failed) {
    HttpResponse response;
    response.error = request->failure;
    finished.emplace_back(std::move(request->callback), std::move(response));
  }
  if (multi_ && !active_.empty()) {
    const CurlApi& curl = *curl_;
    int running = 0;
    // Does whatever work is possible now and returns without waiting for the network. Completion
    // is read from the messages below, not from the running count.
    curl.curl_multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* message = curl.curl_multi_info_read(Multi(multi_), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto it = active_.find(message->easy_handle);
      if (it == active_.end()) continue;
      std::unique_ptr<Request> request = std::move(it->second);
      active_.erase(it);
      curl.curl_multi_remove_handle(Multi(multi_), request->easy);
      const CURLcode result = message->data.result;
      HttpResponse response;
      curl.curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &response.status);
      response.body = std::move(request->body);
      response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
      // A transport error takes precedence over the status. A 404 that arrived intact has ok false
      // and the error "HTTP status 404", but keeps its body.
      if (result != CURLE_OK)
        response.error = request->errorBuffer[0] ? request->errorBuffer : curl.curl_easy_strerror(result);
      else if (response.status < 200 || response.status > 299)
        response.error = "HTTP status " + std::to_string(response.status);
      response.ok = result == CURLE_OK && response.status >= 200 && response.status <= 299;
      finished.emplace_back(std::move(request->callback), std::move(response));
    }
  }
  // A callback may start requests (they run from the next Poll) or cancel everything, which
  // also drops the callbacks still waiting in this batch.
  const unsigned generation = cancelGeneration_;
  // Lets Pending() still count results that are gathered but not yet handed over: in a batch of
  // three, the first callback sees two of them left.
  delivering_ = finished.size();
  for (auto& [callback, response] : finished) {
    // Tested before the decrement, because CancelAll has already set delivering_ to zero.
    if (cancelGeneration_ != generation) break;
    --delivering_;
    if (callback) callback(response);
  }
  delivering_ = 0;
}

// Drops everything without running a callback. Transfers are detached first, since clearing
// active_ destroys the requests and with them their easy handles. The new generation number stops
// a delivery in progress.
void HttpClient::CancelAll() {
  if (multi_)
    for (auto& [easy, request] : active_) curl_->curl_multi_remove_handle(Multi(multi_), easy);
  active_.clear();
  waiting_.clear();
  offline_.clear();
  ++cancelGeneration_;
  delivering_ = 0;
}

size_t HttpClient::Pending() const { return active_.size() + waiting_.size() + offline_.size() + delivering_; }

// Going offline turns running and waiting requests into failures that the next Poll reports.
// Coming back online revives none of them; it only lets later requests through.
void HttpClient::SetReachable(bool reachable) {
  reachable_ = reachable;
  if (reachable) return;
  for (auto& [easy, request] : active_) {
    curl_->curl_multi_remove_handle(Multi(multi_), easy);
    request->failure = "offline";
    offline_.push_back(std::move(request));
  }
  active_.clear();
  for (auto& request : waiting_) {
    request->failure = "offline";
    offline_.push_back(std::move(request));
  }
  waiting_.clear();
  // Failures come from three containers, so sorting by id restores the order in which the requests
  // were started.
  std::sort(offline_.begin(), offline_.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
}

HttpClient& Http() {
  static HttpClient client;
  return client;
}

}  // namespace eng
