#pragma once
// A bar that shows a value 0..1: a background picture and a fill picture on top of it. The fill
// either narrows (keeping a nine-sliced picture's rounded ends) or is cut (fillAmount).
#include "engine/ui/image.h"

namespace eng::ui {

class FillBar : public Node {
 public:
  explicit FillBar(std::string name = "FillBar");

  Image* background = nullptr;
  Image* fill = nullptr;
  bool useFillAmount = false;  // cut the fill picture instead of narrowing it
  bool vertical = false;       // fills from the bottom instead of from the left
  Vec2 padding{0, 0};          // inset of the fill inside the background

  void SetValue(float value);
  float Value() const { return value_; }
  void SetColors(Color backgroundColor, Color fillColor);
  void SetSprites(std::shared_ptr<Sprite> backgroundSprite, std::shared_ptr<Sprite> fillSprite);

  void Draw(Renderer& renderer, const DrawState& state) override;

 private:
  void Layout();
  float value_ = 1.0f;
};

}  // namespace eng::ui
