#pragma once
// Stand-ins for the phone's analytics service (events, user properties, screen names) and
// attribution service (events with text parameters). The desktop versions append one JSON line
// per call to a log file; the recording versions keep the calls for tests. No call waits for
// delivery or reports a failure to the caller.
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual void LogEvent(const std::string& name) = 0;
  virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
  virtual void SetCurrentScreen(const std::string& name, const std::string& screenClass) = 0;
};

class AttributionSdk {
 public:
  virtual ~AttributionSdk() = default;
  virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& params) = 0;
};

// One JSON object a line, appended and flushed per call. A file that cannot be opened is logged
// once; later lines are dropped.
class JsonLineFile {
 public:
  explicit JsonLineFile(std::string path);
  void Append(const std::string& line);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
  bool failed_ = false;
};

// Lines: {"t":"event","name":...,"time":...}, {"t":"property","name":...,"value":...,"time":...},
// {"t":"screen","name":...,"class":...,"time":...}; time is UTC, ISO 8601 with milliseconds.
class DesktopAnalyticsSdk : public AnalyticsSdk {
 public:
  explicit DesktopAnalyticsSdk(std::shared_ptr<JsonLineFile> file) : file_(std::move(file)) {}
  void LogEvent(const std::string& name) override;
  void SetUserProperty(const std::string& name, const std::string& value) override;
  void SetCurrentScreen(const std::string& name, const std::string& screenClass) override;

 private:
  std::shared_ptr<JsonLineFile> file_;
};

// Lines: {"t":"attribution","name":...,"params":{...},"time":...}.
class DesktopAttributionSdk : public AttributionSdk {
 public:
  explicit DesktopAttributionSdk(std::shared_ptr<JsonLineFile> file) : file_(std::move(file)) {}
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& params) override;

 private:
  std::shared_ptr<JsonLineFile> file_;
};

// What a recording double saw, in call order.
struct AnalyticsCall {
  std::string kind;   // "event", "property", "screen" or "attribution"
  std::string name;
  std::string value;  // property value, or screen class
  std::map<std::string, std::string> params;
  bool operator==(const AnalyticsCall&) const = default;
};

class RecordingAnalyticsSdk : public AnalyticsSdk, public AttributionSdk {
 public:
  void LogEvent(const std::string& name) override { calls.push_back({"event", name, {}, {}}); }
  void SetUserProperty(const std::string& name, const std::string& value) override {
    calls.push_back({"property", name, value, {}});
  }
  void SetCurrentScreen(const std::string& name, const std::string& screenClass) override {
    calls.push_back({"screen", name, screenClass, {}});
  }
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& params) override {
    calls.push_back({"attribution", name, {}, params});
  }
  std::vector<AnalyticsCall> calls;
};
