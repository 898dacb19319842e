#pragma once
// Stand-in for the phone's haptics library: one light tap. The desktop version counts the taps
// and, when a game controller is attached, makes it rumble briefly; the recording version only
// counts.
#include <functional>
#include <vector>

struct _SDL_GameController;

class HapticsSdk {
 public:
  virtual ~HapticsSdk() = default;
  virtual void LightImpact() = 0;
};

class DesktopHapticsSdk : public HapticsSdk {
 public:
  // `clock` gives the time recorded for each tap (seconds); by default real seconds since start.
  explicit DesktopHapticsSdk(std::function<double()> clock = {});
  ~DesktopHapticsSdk() override;
  DesktopHapticsSdk(const DesktopHapticsSdk&) = delete;
  DesktopHapticsSdk& operator=(const DesktopHapticsSdk&) = delete;

  void LightImpact() override;
  int TapCount() const { return static_cast<int>(tapTimes_.size()); }
  const std::vector<double>& TapTimes() const { return tapTimes_; }
  // Whether the last tap reached a controller.
  bool LastTapRumbled() const { return lastRumbled_; }

 private:
  _SDL_GameController* Controller();

  std::function<double()> clock_;
  std::vector<double> tapTimes_;
  _SDL_GameController* controller_ = nullptr;
  bool lastRumbled_ = false;
};

class RecordingHapticsSdk : public HapticsSdk {
 public:
  void LightImpact() override { ++taps; }
  int taps = 0;
};
