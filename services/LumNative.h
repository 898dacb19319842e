#pragma once
// The one place where the game asks the operating system for what the engine does not offer: the
// OS release, the user's country, saving a picture, the share sheet, opening a link and the
// in-app review flow. On the desktop the share sheet and the review flow are stand-ins
// (platform/ShareSdk.h, platform/ReviewSdk.h).
//
// The app tells it the data folder before first use: LumNative::SetDataFolder(dir).
#include <functional>
#include <memory>
#include <string>

#include "engine/renderer.h"
#include "engine/task.h"
#include "platform/ReviewSdk.h"
#include "platform/ShareSdk.h"
#include "shell/LumSingleton.h"

class LumNative : public LumSingleton<LumNative> {
 public:
  static void SetDataFolder(const std::string& dir);
  static const std::string& DataFolder();

  // The OS release ("6.1.0-18-amd64" on Linux); empty, logged, when it cannot be read.
  std::string OSVersion() const;
  // The two-letter country of the device's locale; may be empty.
  std::string UserLocaleCountryCode() const;

  // Encodes the picture as JPEG into "<data folder>/<name>.jpg" and returns that path. The name
  // is made by the game ("screenshot"): letters, digits, '_' and '-' only, else nothing is written.
  // Empty on any failure (logged). Saving the same name again overwrites the file.
  std::string SaveImage(const eng::Image& texture, const std::string& name);
  // Where SaveImage puts `name` ("<data folder>/<name>.jpg"); empty for a refused name.
  std::string ImagePath(const std::string& name) const;
  void ShareTextNative(const std::string& text);
  void ShareImageNative(const std::string& text, const std::string& path);
  // Runs the review flow and reports whether it ran (not whether the player rated).
  void ShowNativeReview(std::function<void(bool)> callback);
  // Opens an http(s) link in the browser (the store page when the review flow fails). Other
  // schemes are refused (logged). Recorded for tests and the console.
  void OpenUrl(const std::string& url);
  const std::string& LastOpenedUrl() const { return lastUrl_; }

  // The stand-ins, for tests and the console.
  const DesktopShareSdk::Share& LastShare() const { return share_->LastShare(); }
  StandInReviewSdk& ReviewStandIn() { return *review_; }
  // "success" | "request-fail" | "launch-fail"; false for anything else.
  static bool SetReviewOutcome(const std::string& outcome);

 protected:
  void OnServiceCreated() override;

 private:
  eng::Task coShowNativeReview(std::function<void(bool)> callback);
  void EnsureSdks();

  std::unique_ptr<DesktopShareSdk> share_;
  std::unique_ptr<StandInReviewSdk> review_;
  std::string lastUrl_;
};
