/*
 * Calls its listeners directly inside Register and Deliver, so they must be set beforehand or the
 * event is dropped.
 */
#include "platform/PushSdk.h"

#include <random>

void PushSdk::Register() {
  std::random_device rd;
  static const char* kHex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kHex[rd() % 16];
  if (onTokenReceived) onTokenReceived(token);
}

void PushSdk::Deliver(const std::string& sender) {
  if (onMessageReceived) onMessageReceived(sender);
}
