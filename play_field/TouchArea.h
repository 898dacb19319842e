#pragma once
// The board's touch input: one rectangle per lane (touchLanes, index = lane) over the whole
// board, spawn area included. A press, a drag and a release over a lane raise the static lane
// events that the game scene subscribes to; nothing is raised outside every lane.
#include <vector>

#include "engine/engine.h"
#include "engine/node.h"
#include "play_field/LaneSignal.h"

class TouchArea : public eng::Node {
 public:
  TouchArea();

  static LaneSignal<int> OnLaneTouchBegin;
  static LaneSignal<int> OnLaneDrag;
  static LaneSignal<int, const eng::PointerEvent&> OnLaneFire;

  // Lane rectangles; their world rectangles are tested against the pointer.
  std::vector<eng::Node*> touchLanes;

  // Adds five lane rectangles, `width` wide and `height` tall, centred on the lane centres
  // (x = 130·lane − 260 from this node's centre) and on `centerY`.
  void BuildLanes(float width, float height, float centerY);
  // The first lane whose rectangle holds the position (reference units), or -1.
  int LaneAt(eng::Vec2 position) const;

  bool OnPointerDown(const eng::PointerEvent& e) override;
  bool OnBeginDrag(const eng::PointerEvent& e) override;
  bool OnDrag(const eng::PointerEvent& e) override;
  bool OnPointerUp(const eng::PointerEvent& e) override;
};
