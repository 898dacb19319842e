#pragma once
// A view that shows part of a larger `content` node and scrolls it by dragging, with inertia
// after the release and an elastic pull back when dragged past either end.
//
// The offset is how far the content is scrolled from its start, in reference units: y grows as the
// content moves up (towards its end), x grows as it moves left. The content's size along each
// scrolling axis is its extent; across a single scrolling axis it fills the view.
#include <functional>

#include "engine/ui/image.h"

namespace eng::ui {

class ScrollView : public Image {
 public:
  explicit ScrollView(std::string name = "ScrollView", std::shared_ptr<Sprite> sprite = nullptr);

  Node* content = nullptr;
  bool vertical = true;
  bool horizontal = false;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  float elasticity = 0.1f;          // seconds to pull back from past an end
  // Runs whenever the position changes, with the normalised position (see NormalizedPosition).
  std::function<void(Vec2)> onValueChanged;

  Vec2 Offset() const { return offset_; }
  // Largest offset on each axis (0 when the content fits).
  Vec2 MaxOffset() const;
  // x: 0 at the left, 1 at the right end; y: 1 at the top, 0 at the bottom end. Content that fits
  // in the view reports 0.
  Vec2 NormalizedPositions() const;
  // The position along the main axis (vertical when it scrolls vertically).
  float NormalizedPosition() const;
  void SetNormalizedPosition(float position);
  void SetHorizontalNormalizedPosition(float position);
  void SetVerticalNormalizedPosition(float position);
  // Jumps to an offset along the main axis (clamped), stopping any movement.
  void ScrollTo(float offset);
  void SetOffset(Vec2 offset);
  // Moves by a delta (a mouse wheel), clamped.
  void ScrollBy(Vec2 delta);
  void StopMovement() { velocity_ = {}; }
  Vec2 Velocity() const { return velocity_; }
  bool IsDragging() const { return dragging_; }

  bool OnPointerDown(const PointerEvent& e) override;
  bool OnBeginDrag(const PointerEvent& e) override;
  bool OnDrag(const PointerEvent& e) override;
  bool OnEndDrag(const PointerEvent& e) override;
  void Update(float dt) override;
  void Draw(Renderer& renderer, const DrawState& state) override;

 protected:
  // Called after every change of the offset (recycling lists place their items here).
  virtual void OnScrolled() {}
  // Positions the content for the current offset and reports the change.
  void ApplyOffset();
  Vec2 ViewSize() const { return RectSize(); }
  // Places the content for the current offset and size (no callbacks).
  void LayoutContent();

 private:
  Vec2 ClampOffset(Vec2 o) const;
  Vec2 offset_;
  Vec2 velocity_;
  Vec2 dragRaw_;      // the unclamped offset the finger asks for
  Vec2 prevOffset_;
  bool dragging_ = false;
  bool hasPrev_ = false;
};

}  // namespace eng::ui
