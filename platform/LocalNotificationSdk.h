#pragma once
// Stand-in for the phone's local-notification library. The schedule is kept as
// "notifications.json" in the data folder (every change, or batch of changes, rewrites it whole
// through a temporary file), so it survives app restarts the way the operating system's store does. Nothing is shown
// on the desktop: at start-up, entries whose time has passed are logged as the reminders that
// would have been shown and dropped. A missing or damaged file is an empty schedule (logged).
#include <cstdint>
#include <string>
#include <vector>

struct LocalNotification {
  int64_t dueUnixSeconds = 0;
  std::string title;
  std::string message;
  std::string smallIcon;   // the library's icon name ("Diamond")
  std::string smallIconColor;  // "#FFFFFF"
  std::string largeIcon;   // "app_icon"
  bool silent = true;
};

class LocalNotificationSdk {
 public:
  static constexpr const char* kFileName = "notifications.json";

  // `folder` empty keeps the schedule in memory only.
  explicit LocalNotificationSdk(std::string folder);

  // Reads the stored schedule and reports (logs) and drops the entries due before `nowUnixSeconds`.
  // Returns how many were due.
  int ReportDue(int64_t nowUnixSeconds);
  void Schedule(const LocalNotification& notification);
  void CancelAll();
  // Changes between these two are written to the file once, at EndBatch (a fresh schedule is a
  // clear and a series of entries: one rewrite instead of one per entry).
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();
  const std::vector<LocalNotification>& Scheduled() const { return scheduled_; }
  std::string FilePath() const;

 private:
  void Load();
  void Save() const;

  std::string folder_;
  std::vector<LocalNotification> scheduled_;
  int batchDepth_ = 0;
  mutable bool savePending_ = false;
};
