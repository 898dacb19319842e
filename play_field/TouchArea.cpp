/*
 * Maps each press, drag and release to a lane through LaneAt and raises the matching static event
 * with that index. BuildLanes must have run first, since without rectangles LaneAt gives -1 and
 * the handlers raise nothing.
 */
#include "play_field/TouchArea.h"

#include <string>

LaneSignal<int> TouchArea::OnLaneTouchBegin;
LaneSignal<int> TouchArea::OnLaneDrag;
LaneSignal<int, const eng::PointerEvent&> TouchArea::OnLaneFire;

TouchArea::TouchArea() : eng::Node("TouchArea") { raycastTarget = true; }

void TouchArea::BuildLanes(float width, float height, float centerY) {
  for (eng::Node* lane : touchLanes) lane->Destroy();
  touchLanes.clear();
  for (int lane = 0; lane < 5; ++lane) {
    eng::Node* rect = Add<eng::Node>("TouchLane" + std::to_string(lane));
    rect->size = {width, height};
    // The centres lie 130 apart: lane 0 at -260, lane 2 at 0, lane 4 at 260. A width above 130
    // makes neighbours overlap, and LaneAt then picks the lower index.
    rect->position = {130.0f * lane - 260.0f, centerY};
    touchLanes.push_back(rect);
  }
}

int TouchArea::LaneAt(eng::Vec2 position) const {
  for (size_t i = 0; i < touchLanes.size(); ++i) {
    if (touchLanes[i] && touchLanes[i]->WorldRect().Contains(position)) return static_cast<int>(i);
  }
  return -1;
}

bool TouchArea::OnPointerDown(const eng::PointerEvent& e) {
  const int lane = LaneAt(e.position);
  if (lane >= 0) OnLaneTouchBegin.Raise(lane);
  return true;
}

bool TouchArea::OnBeginDrag(const eng::PointerEvent&) { return true; }

bool TouchArea::OnDrag(const eng::PointerEvent& e) {
  const int lane = LaneAt(e.position);
  if (lane >= 0) OnLaneDrag.Raise(lane);
  return true;
}

bool TouchArea::OnPointerUp(const eng::PointerEvent& e) {
  const int lane = LaneAt(e.position);
  if (lane >= 0) OnLaneFire.Raise(lane, e);
  return true;
}
