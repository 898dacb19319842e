#pragma once
// Stand-in for the social-network SDK the app starts at launch: it is started, told of each app
// activation and asked for deferred deep-link data (which the game does not use). The desktop
// version records each call in the app log and in Calls() for tests.
#include <functional>
#include <string>
#include <vector>

class SocialSdk {
 public:
  // Starts the SDK; onReady follows at once on the desktop.
  void Start(std::function<void()> onReady);
  bool IsReady() const { return ready_; }
  void ActivateApp();
  // Answers with empty link data on the desktop.
  void FetchDeferredAppLink(std::function<void(const std::string& link)> callback);

  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  bool ready_ = false;
  std::vector<std::string> calls_;
};
