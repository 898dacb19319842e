/*
 * Draws a sprite or a plain rectangle into the rectangle given by the draw state, tinted and
 * optionally part filled. Draw passes the image's own colour to DrawWith, which derived classes
 * can call with another tint. KeepBuiltState copies the look and RestoreBuiltState puts it back,
 * so a reused image loses later changes to it.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/renderer.h"

namespace eng::ui {

Image::Image(std::string name, std::shared_ptr<Sprite> s) : Node(std::move(name)), sprite(std::move(s)) {
  raycastTarget = true;
}

void Image::SetSprite(const std::string& resourcePath) { sprite = LoadSprite(resourcePath); }

// Compares the exact type, so a derived class answers false unless it overrides this.
bool Image::CanBeReused() const { return typeid(*this) == typeid(Image); }

void Image::KeepBuiltState() {
  Node::KeepBuiltState();
  builtLook_ = std::make_unique<Look>(Look{sprite, color, sliced, fillCenter, fillAmount, fillVertical, preserveAspect});
}

void Image::RestoreBuiltState() {
  Node::RestoreBuiltState();
  // Without an earlier KeepBuiltState there is no look to go back to, and the current one stays.
  if (!builtLook_) return;
  const Look& look = *builtLook_;
  if (sprite != look.sprite) sprite = look.sprite;
  color = look.color;
  sliced = look.sliced;
  fillCenter = look.fillCenter;
  fillAmount = look.fillAmount;
  fillVertical = look.fillVertical;
  preserveAspect = look.preserveAspect;
}

void Image::SetNativeSize() {
  if (sprite) size = sprite->Size();
}

void Image::Draw(Renderer& renderer, const DrawState& state) { DrawWith(renderer, state, color); }

void Image::DrawWith(Renderer& renderer, const DrawState& state, Color tint) const {
  tint.a = uint8_t(std::lround(tint.a * std::clamp(state.alpha, 0.0f, 1.0f)));
  if (tint.a == 0) return;
  float fill = std::clamp(fillAmount, 0.0f, 1.0f);
  if (fill <= 0) return;
  Rect rect = state.rect;
  if (!sprite) {
    // A filled colour rectangle shrinks towards its left (or bottom) edge.
    if (fill < 1) {
      if (fillVertical) {
        rect.center.y = rect.Bottom() + rect.size.y * fill * 0.5f;
        rect.size.y *= fill;
      } else {
        // The centre moves before the width shrinks, as it needs the full width. Width 200 at fill
        // 0.25 puts it 25 from the left edge.
        rect.center.x = rect.Left() + rect.size.x * fill * 0.5f;
        rect.size.x *= fill;
      }
    }
    renderer.FillRect(rect, tint, state.rotation);
    return;
  }
  if (preserveAspect && sprite->Width() > 0 && sprite->Height() > 0) {
    float aspect = float(sprite->Width()) / float(sprite->Height());
    // Shrinks whichever side is too long. A square picture in a 200 by 100 rectangle becomes 100
    // by 100 around the same centre.
    if (rect.size.x / std::max(rect.size.y, 0.001f) > aspect) {
      rect.size.x = rect.size.y * aspect;
    } else {
      rect.size.y = rect.size.x / aspect;
    }
  }
  renderer.DrawSprite(*sprite, rect, tint, state.rotation, sliced, fill, fillVertical, fillCenter);
}

}  // namespace eng::ui
