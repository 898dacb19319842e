#pragma once
// HTTP(S) requests over libcurl's multi interface. Nothing blocks: the engine calls Poll once per
// frame, which moves every transfer along and runs the callbacks of finished requests on the
// calling thread. Callbacks never run inside PostForm or Get.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct CurlApi;  // libcurl's functions, resolved when the library opens

struct HttpResponse {
  bool ok = false;        // the transfer succeeded and the status is 200..299
  long status = 0;        // the HTTP status, 0 when no answer came
  std::string body;
  std::string error;      // why the transfer failed ("offline", curl's message), empty otherwise
  bool timedOut = false;
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResponse&)>;
  using FormFields = std::vector<std::pair<std::string, std::string>>;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Both answer a request id (> 0). A time-out of 0 or less means no limit.
  // The form is sent as application/x-www-form-urlencoded, names and values escaped.
  int PostForm(const std::string& url, const FormFields& fields, double timeoutSeconds, Callback callback);
  int Get(const std::string& url, double timeoutSeconds, Callback callback);

  // Drives the transfers without blocking and runs the callbacks of those that finished.
  void Poll();
  // Drops every request; their callbacks are never called.
  void CancelAll();
  // Requests whose callbacks have not run yet.
  size_t Pending() const;

  // While unreachable every request, new or in flight, fails with error "offline" on the next
  // Poll, without opening a connection.
  void SetReachable(bool reachable);
  bool Reachable() const { return reachable_; }

  // libcurl is opened at the first request; a window starts loading it on a worker thread with
  // this, and requests made before it is loaded start from the first Poll after. Without the
  // library every request fails with "cannot start request".
  static void PreloadLibrary();

 private:
  struct Request;

  // Gives the request its id and starts it, or queues it (offline, or libcurl still loading).
  int Start(std::unique_ptr<Request> request);
  // Hands the request to libcurl (opening the multi handle on first use), or queues its failure.
  void Transfer(std::unique_ptr<Request> request);

  const CurlApi* curl_ = nullptr;  // set with multi_
  void* multi_ = nullptr;  // CURLM*
  bool reachable_ = true;
  int nextId_ = 1;
  std::map<void*, std::unique_ptr<Request>> active_;  // by CURL* easy handle
  std::vector<std::unique_ptr<Request>> waiting_;     // for libcurl to finish loading
  std::vector<std::unique_ptr<Request>> offline_;     // fail on the next Poll
  unsigned cancelGeneration_ = 0;  // lets CancelAll inside a callback stop the rest of a batch
  size_t delivering_ = 0;          // finished callbacks of the running Poll not yet called
};

// The app's client.
HttpClient& Http();

}  // namespace eng
