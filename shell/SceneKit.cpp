/*
 * Creates UI nodes for scene layouts: each helper adds a node to the given parent, sets its
 * geometry and look, and returns a pointer for further set-up. The parent must not be null, since
 * it is used unchecked.
 */
#include "shell/SceneKit.h"

#include "engine/sprite.h"

namespace SceneKit {

eng::ui::Image* AddImage(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                         eng::Vec2 position, eng::Color color, bool taps) {
  // An empty path becomes a null sprite here, so LoadSprite is not asked for a picture without a
  // name.
  auto* image = parent->Add<eng::ui::Image>(name, sprite.empty() ? nullptr : eng::LoadSprite(sprite));
  image->size = size;
  image->position = position;
  image->color = color;
  image->raycastTarget = taps;
  return image;
}

eng::ui::Text* AddText(eng::Node* parent, const std::string& name, const std::string& text, int fontSize,
                       eng::Vec2 position, eng::Vec2 size, eng::Color color, eng::ui::HAlign align) {
  auto* label = parent->Add<eng::ui::Text>(name, text, fontSize);
  label->position = position;
  label->size = size;
  label->color = color;
  label->alignment = align;
  // Makes fontSize an upper limit: longer text is drawn smaller to stay within the box.
  label->autoShrink = true;
  return label;
}

eng::ui::Button* AddButton(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                           eng::Vec2 position) {
  auto* button = parent->Add<eng::ui::Button>(name, eng::LoadSprite(sprite));
  button->size = size;
  button->position = position;
  return button;
}

}  // namespace SceneKit
