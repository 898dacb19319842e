/*
 * Shows a value as two stacked child images, a background and a fill. SetValue stores the clamped
 * value, and both it and Draw run Layout, which recomputes the fill from the public settings. A
 * changed padding, vertical or useFillAmount therefore takes effect at the next draw without a
 * further call.
 */
#include "engine/ui/fill_bar.h"

#include <algorithm>

namespace eng::ui {

FillBar::FillBar(std::string name) : Node(std::move(name)) {
  background = Add<Image>("Background");
  background->FillParent();
  background->raycastTarget = false;
  background->color = Color::Hex(0x2a2f45);
  fill = Add<Image>("Fill");
  fill->raycastTarget = false;
  fill->color = Color::Hex(0x4cd964);
  Layout();
}

void FillBar::SetValue(float value) {
  value_ = std::clamp(value, 0.0f, 1.0f);
  Layout();
}

void FillBar::SetColors(Color backgroundColor, Color fillColor) {
  background->color = backgroundColor;
  fill->color = fillColor;
}

void FillBar::SetSprites(std::shared_ptr<Sprite> backgroundSprite, std::shared_ptr<Sprite> fillSprite) {
  background->sprite = std::move(backgroundSprite);
  fill->sprite = std::move(fillSprite);
}

void FillBar::Layout() {
  fill->fillVertical = vertical;
  if (useFillAmount) {
    fill->FillParent();
    fill->size = padding * -2.0f;
    fill->fillAmount = value_;
    return;
  }
  // Undoes a cut left by the other mode, or the narrowed fill would be shortened twice.
  fill->fillAmount = 1;
  Vec2 inner = RectSize() - padding * 2.0f;
  if (vertical) {
    // Anchored to the bottom edge, as tall as the value.
    fill->anchorMin = {0, 0};
    fill->anchorMax = {1, 0};
    fill->size = {-2 * padding.x, std::max(0.0f, inner.y) * value_};
    fill->position = {0, padding.y + fill->size.y * 0.5f};
  } else {
    fill->anchorMin = {0, 0};
    fill->anchorMax = {0, 1};
    // The anchors stretch the fill vertically, so size.y is a negative inset. Width 200, padding
    // 10 and value 0.5 give a fill 90 wide, centred at 55.
    fill->size = {std::max(0.0f, inner.x) * value_, -2 * padding.y};
    fill->position = {padding.x + fill->size.x * 0.5f, 0};
  }
  // An empty bar draws no sliver.
  fill->alpha = value_ > 0 ? 1.0f : 0.0f;
}

void FillBar::Draw(Renderer&, const DrawState&) { Layout(); }

}  // namespace eng::ui
