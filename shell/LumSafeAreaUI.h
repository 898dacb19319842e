#pragma once
// A full-screen UI rectangle that keeps its content inside the screen's safe area: when first
// shown, if the safe area leaves a strip at the bottom, its anchors become the safe area divided
// by the screen size; otherwise it stays as laid out.
#include <string>

#include "engine/node.h"

class LumSafeAreaUI : public eng::Node {
 public:
  explicit LumSafeAreaUI(std::string name = "SafeArea") : eng::Node(std::move(name)) { FillParent(); }

  void OnEnable() override;
  // Applies the device's safe area now; true when the anchors changed.
  bool Apply();

 private:
  bool applied_ = false;
};
