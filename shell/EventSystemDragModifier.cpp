/*
 * Turns a length in centimetres into pixels by the screen's dpi, then into reference units by the
 * renderer's scale, and stores the result in the engine. Update compares the current scale with
 * the one last applied and sets the threshold again when they differ.
 */
#include "shell/EventSystemDragModifier.h"

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/renderer.h"

int EventSystemDragModifier::ThresholdPixels(float cm, float dpi) { return static_cast<int>(cm * dpi / inchToCm); }

int EventSystemDragModifier::ApplyThreshold() {
  appliedPixels_ = ThresholdPixels(dragThresholdCM, eng::Device().screenDpi);
  eng::Engine& engine = eng::Engine::Get();
  float units = static_cast<float>(appliedPixels_);
  // Zero stands for "no renderer", the same value Update uses then, so nothing is redone until a
  // renderer appears.
  appliedPixelsPerUnit_ = 0;
  if (eng::Renderer* renderer = engine.GetRenderer()) {
    const float ppu = renderer->PixelsPerUnit();
    if (ppu > 0) units /= ppu;
    appliedPixelsPerUnit_ = ppu;
  }
  engine.dragThreshold = units;
  return appliedPixels_;
}

void EventSystemDragModifier::Update(float) {
  const eng::Renderer* renderer = eng::Engine::Get().GetRenderer();
  const float ppu = renderer ? renderer->PixelsPerUnit() : 0.0f;
  if (ppu != appliedPixelsPerUnit_) ApplyThreshold();
}
