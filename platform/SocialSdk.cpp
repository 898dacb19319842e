/*
 * Each call is recorded by name and logged, and callbacks run before the call returns; Start sets
 * ready_ first, so onReady already finds IsReady() true.
 */
#include "platform/SocialSdk.h"

#include "engine/log.h"

void SocialSdk::Start(std::function<void()> onReady) {
  calls_.push_back("start");
  eng::LogError("SocialSdk started");
  ready_ = true;
  if (onReady) onReady();
}

void SocialSdk::ActivateApp() {
  calls_.push_back("activate");
  eng::LogError("SocialSdk app activation reported");
}

void SocialSdk::FetchDeferredAppLink(std::function<void(const std::string&)> callback) {
  calls_.push_back("deferredAppLink");
  eng::LogError("SocialSdk deferred deep link requested");
  if (callback) callback(std::string());
}
