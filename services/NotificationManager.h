#pragma once
// Brings lapsed players back with local reminders: at every app start it cancels the reminders
// scheduled before and schedules a fresh series, from two hours to sixty days ahead, counted
// from this start. It also registers for push messages and logs their arrival (never the token).
// The work runs once, when the service is created (start-up, after the ad service).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalNotificationSdk.h"
#include "platform/PushSdk.h"
#include "shell/LumSingleton.h"

class NotificationManager : public LumSingleton<NotificationManager> {
 public:
  // The day reminders, in days from the start.
  static const std::vector<int>& DayOffsets();
  static constexpr int64_t kTwoHours = 2 * 3600;

  void ClearAllNotifications();
  void SetLocalNotifications();
  void ScheduleLocalNotification(int64_t delaySeconds, const std::string& message);

  LocalNotificationSdk& Local() { return *local_; }
  PushSdk& Push() { return push_; }

 protected:
  void OnServiceCreated() override;

 private:
  std::unique_ptr<LocalNotificationSdk> local_;
  PushSdk push_;
  int64_t now_ = 0;  // the moment of scheduling, Unix seconds
};
