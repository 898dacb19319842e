#include "shell/LumSafeAreaUI.h"

#include "engine/device_info.h"

void LumSafeAreaUI::OnEnable() {
  if (applied_) return;
  applied_ = true;
  Apply();
}

bool LumSafeAreaUI::Apply() {
  const eng::DeviceInfo& device = eng::Device();
  const float width = static_cast<float>(device.screenWidth);
  const float height = static_cast<float>(device.screenHeight);
  if (width <= 0 || height <= 0) return false;
  const eng::ScreenRect& safe = device.safeArea;
  // The device rectangle has its origin at the top left; anchors count from the bottom left.
  const float bottom = height - (safe.y + safe.h);
  if (bottom == 0.0f) return false;
  anchorMin = {safe.x / width, bottom / height};
  anchorMax = {(safe.x + safe.w) / width, (bottom + safe.h) / height};
  return true;
}
