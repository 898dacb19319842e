/*
 * Scrolls a content node by moving it against a clipped view. Drags, setters and the motion in
 * Update change offset_, then ApplyOffset positions the content, calls OnScrolled and reports the
 * normalised position. While a drag lasts, Update only measures velocity; afterwards it uses that
 * velocity for the fling, or eases the content back from past an end.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace eng::ui {

namespace {
// How far content dragged past an end follows the finger: less and less the further it goes.
float RubberDelta(float overStretch, float viewSize) {
  if (viewSize <= 0) return 0;
  // The result approaches viewSize but never passes it. 100 units past the end of a 500 view gives
  // about 50.
  return (1.0f - 1.0f / (std::fabs(overStretch) * 0.55f / viewSize + 1.0f)) * viewSize * (overStretch < 0 ? -1.0f : 1.0f);
}
}  // namespace

ScrollView::ScrollView(std::string name, std::shared_ptr<Sprite> s) : Image(std::move(name), std::move(s)) {
  color = Color::Clear();  // invisible unless given a colour or picture, but still catches drags
  clipChildren = true;
  content = Add<Node>("Content");
  content->size = {0, 0};
  LayoutContent();
}

Vec2 ScrollView::MaxOffset() const {
  Vec2 view = RectSize();
  Vec2 cs = content ? content->RectSize() : Vec2{};
  return {horizontal ? std::max(0.0f, cs.x - view.x) : 0.0f, vertical ? std::max(0.0f, cs.y - view.y) : 0.0f};
}

Vec2 ScrollView::ClampOffset(Vec2 o) const {
  Vec2 m = MaxOffset();
  return {std::clamp(o.x, 0.0f, m.x), std::clamp(o.y, 0.0f, m.y)};
}

void ScrollView::LayoutContent() {
  if (!content) return;
  if (vertical && !horizontal) {
    content->anchorMin = {0, 1};
    content->anchorMax = {1, 1};
    // The anchor is the view's top edge and position is the content's centre. Height 1000 at
    // offset 200 gives -300, so the content's top stands 200 above the view.
    content->position = {0, -content->size.y * 0.5f + offset_.y};
  } else if (horizontal && !vertical) {
    content->anchorMin = {0, 0};
    content->anchorMax = {0, 1};
    content->position = {content->size.x * 0.5f - offset_.x, 0};
  } else {
    content->anchorMin = {0, 1};
    content->anchorMax = {0, 1};
    content->position = {content->size.x * 0.5f - offset_.x, -content->size.y * 0.5f + offset_.y};
  }
}

void ScrollView::ApplyOffset() {
  LayoutContent();
  OnScrolled();
  if (onValueChanged) onValueChanged(NormalizedPositions());
}

Vec2 ScrollView::NormalizedPositions() const {
  Vec2 m = MaxOffset();
  // y runs against the offset: with a maximum of 400, offset 300 reads as 0.25.
  return {m.x > 0 ? offset_.x / m.x : 0.0f, m.y > 0 ? 1.0f - offset_.y / m.y : 0.0f};
}

float ScrollView::NormalizedPosition() const {
  Vec2 n = NormalizedPositions();
  return vertical ? n.y : n.x;
}

void ScrollView::SetNormalizedPosition(float p) {
  if (vertical) {
    SetVerticalNormalizedPosition(p);
  } else {
    SetHorizontalNormalizedPosition(p);
  }
}

void ScrollView::SetHorizontalNormalizedPosition(float p) {
  SetOffset({std::clamp(p, 0.0f, 1.0f) * MaxOffset().x, offset_.y});
}

void ScrollView::SetVerticalNormalizedPosition(float p) {
  SetOffset({offset_.x, (1.0f - std::clamp(p, 0.0f, 1.0f)) * MaxOffset().y});
}

void ScrollView::ScrollTo(float o) {
  if (vertical) {
    SetOffset({offset_.x, o});
  } else {
    SetOffset({o, offset_.y});
  }
}

void ScrollView::SetOffset(Vec2 o) {
  velocity_ = {};
  offset_ = ClampOffset(o);
  // Keeps a drag in progress going from the new offset instead of jumping back to where the finger
  // had it.
  dragRaw_ = offset_;
  // Runs even when the clamped offset is unchanged, so a derived list places its items on every
  // call.
  ApplyOffset();
}

void ScrollView::ScrollBy(Vec2 delta) { SetOffset(offset_ + delta); }

bool ScrollView::OnPointerDown(const PointerEvent&) {
  velocity_ = {};  // a touch stops a fling
  return true;
}

bool ScrollView::OnBeginDrag(const PointerEvent&) {
  dragging_ = true;
  velocity_ = {};
  dragRaw_ = offset_;
  // Marks prevOffset_ as stale, so the first velocity sample does not span the time before this
  // drag.
  hasPrev_ = false;
  return true;
}

bool ScrollView::OnDrag(const PointerEvent& e) {
  if (!dragging_) return false;
  Vec2 ws = WorldScale();
  // Converts the pointer movement to local units: 30 at scale 1.5 is 20. A zero scale gives no
  // movement.
  Vec2 d{ws.x != 0 ? e.delta.x / ws.x : 0, ws.y != 0 ? e.delta.y / ws.y : 0};
  // dragRaw_ stays unclamped, so a finger coming back from past an end retraces its path. The
  // signs differ because y grows as content moves up and x as it moves left.
  if (vertical) dragRaw_.y += d.y;
  if (horizontal) dragRaw_.x -= d.x;
  Vec2 m = MaxOffset(), view = RectSize();
  auto follow = [](float raw, float max, float viewSize) {
    if (raw < 0) return RubberDelta(raw, viewSize);
    if (raw > max) return max + RubberDelta(raw - max, viewSize);
    return raw;
  };
  Vec2 o{follow(dragRaw_.x, m.x, view.x), follow(dragRaw_.y, m.y, view.y)};
  if (!(o == offset_)) {
    offset_ = o;
    ApplyOffset();
  }
  return true;
}

bool ScrollView::OnEndDrag(const PointerEvent&) {
  dragging_ = false;
  return true;
}

void ScrollView::Update(float dt) {
  // Scrolling runs on real time so it stays smooth while the game clock is paused.
  float udt = Engine::Exists() ? Engine::Get().UnscaledDeltaTime() : dt;
  // Runs even when no time passes, so a changed content size is picked up while nothing scrolls.
  LayoutContent();
  if (udt <= 0) return;
  if (dragging_) {
    if (hasPrev_) {
      Vec2 v = (offset_ - prevOffset_) / udt;
      // Blends in new samples, about 16% at 0.016 s, which evens out jitter. Holding the finger
      // still pulls the velocity towards zero, so a release then gives little or no fling.
      velocity_ = Vec2::Lerp(velocity_, v, std::min(1.0f, udt * 10.0f));
    }
    prevOffset_ = offset_;
    hasPrev_ = true;
    return;
  }
  Vec2 m = MaxOffset();
  Vec2 o = offset_;
  auto step = [&](float& pos, float& vel, float max) {
    float target = std::clamp(pos, 0.0f, max);
    if (pos != target) {
      // Past an end: ease back, faster the smaller the elasticity.
      pos = target + (pos - target) * std::exp(-udt / std::max(0.01f, elasticity * 0.35f));
      if (std::fabs(pos - target) < 0.5f) pos = target;
      vel = 0;
    } else if (inertia && vel != 0) {
      // The rate is per second: 0.135 leaves about 37% of the speed after half a second.
      vel *= std::pow(decelerationRate, udt);
      if (std::fabs(vel) < 1.0f) vel = 0;
      // Not clamped, so a fling may run past an end; the next Update then eases it back and clears
      // the velocity.
      pos += vel * udt;
    } else {
      vel = 0;
    }
  };
  if (horizontal) step(o.x, velocity_.x, m.x);
  if (vertical) step(o.y, velocity_.y, m.y);
  // Callbacks run only when the content really moved, so a view at rest stays silent.
  if (!(o == offset_)) {
    offset_ = o;
    ApplyOffset();
  }
}

void ScrollView::Draw(Renderer& renderer, const DrawState& state) {
  // Picks up size or axis changes made since Update, so the content is drawn in its current place.
  LayoutContent();
  Image::Draw(renderer, state);
}

}  // namespace eng::ui
