#pragma once
// A picture or a plain colour rectangle filling the node, optionally nine-sliced, partly filled
// (fill bars, timers) or kept at the picture's aspect ratio.
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/sprite.h"

namespace eng::ui {

class Image : public Node {
 public:
  explicit Image(std::string name = "Image", std::shared_ptr<Sprite> sprite = nullptr);

  std::shared_ptr<Sprite> sprite;  // null: a plain colour rectangle
  Color color = Color::White();    // tint of the picture, or the rectangle's colour
  bool sliced = true;              // nine-slice when the sprite has a border
  bool fillCenter = true;          // false: a sliced picture draws only its border
  float fillAmount = 1.0f;         // 0..1, from the left (or the bottom when fillVertical)
  bool fillVertical = false;
  bool preserveAspect = false;     // fit the picture inside the rectangle without stretching

  // Loads the sprite at a resource path ("Sprites/UI/panel").
  void SetSprite(const std::string& resourcePath);
  // Makes the node as large as the picture.
  void SetNativeSize();

  void Draw(Renderer& renderer, const DrawState& state) override;

  bool CanBeReused() const override;
  void KeepBuiltState() override;
  void RestoreBuiltState() override;

 protected:
  // Draws the picture (or rectangle) with a tint other than `color` (buttons dim it).
  void DrawWith(Renderer& renderer, const DrawState& state, Color tint) const;

 private:
  struct Look {
    std::shared_ptr<Sprite> sprite;
    Color color;
    bool sliced, fillCenter;
    float fillAmount;
    bool fillVertical, preserveAspect;
  };
  std::unique_ptr<Look> builtLook_;  // the look a reusable image goes back to
};

}  // namespace eng::ui
