#pragma once
// Sets how far a touch must move before it counts as a drag from a physical length, so a drag
// feels the same on every screen density.
#include <string>

#include "engine/node.h"

class EventSystemDragModifier : public eng::Node {
 public:
  explicit EventSystemDragModifier(std::string name = "EventSystemDragModifier", float thresholdCm = 0.5f)
      : eng::Node(std::move(name)), dragThresholdCM(thresholdCm) {}

  static constexpr float inchToCm = 2.54f;
  float dragThresholdCM = 0.5f;

  // trunc(cm x dpi / 2.54): 0.5 cm at 320 dpi is 62 pixels.
  static int ThresholdPixels(float cm, float dpi);
  // Sets the engine's drag threshold from the device dpi (in reference units when a renderer
  // tells the pixel scale, 1:1 otherwise); returns the pixel value.
  int ApplyThreshold();
  int AppliedPixels() const { return appliedPixels_; }

  void OnCreated() override { ApplyThreshold(); }
  // A resized window changes how many pixels a reference unit is: the threshold follows.
  void Update(float dt) override;

 private:
  int appliedPixels_ = 0;
  float appliedPixelsPerUnit_ = 0;
};
