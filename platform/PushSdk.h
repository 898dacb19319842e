#pragma once
// Stand-in for the phone's push-messaging service. Registering delivers a registration token (a
// fresh random one on the desktop); Deliver hands a message from a sender to the listener, as
// the service would when one arrives.
#include <functional>
#include <string>

class PushSdk {
 public:
  std::function<void(const std::string& token)> onTokenReceived;
  std::function<void(const std::string& sender)> onMessageReceived;

  void Register();
  void Deliver(const std::string& sender);
};
