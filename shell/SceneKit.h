#pragma once
// Building blocks of the full-screen scene layouts (the title, the endless game and the stage
// game) and of the board objects and effects built in code: the scenes' counterpart of PopupKit.
// Each caller passes its own text colours; pictures are untinted unless a colour is given.
//
//   Node* top = gameUI->Add<Node>("Top");
//   SceneKit::AddImage(top, "BestBack", "Sprites/UI/bar_bg", {184, 58}, {-197, 622});
//   txtScore = SceneKit::AddText(top, "txtScore", "0", 56, {0, 606}, {196, 62}, kHudText);
//   auto* pause = SceneKit::AddButton(top, "btnPause", "Sprites/UI/button_blue", {62, 62}, {335, 622});
//
// Coordinates are reference units relative to the parent's centre (y up). Every function returns
// the node it made, already attached.
#include <string>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace SceneKit {

// A picture (none for an empty sprite path: a plain `color` rectangle). It takes taps only when
// `taps` is set.
eng::ui::Image* AddImage(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                         eng::Vec2 position = {}, eng::Color color = eng::Color::White(), bool taps = false);

// A text label that shrinks to fit `size`.
eng::ui::Text* AddText(eng::Node* parent, const std::string& name, const std::string& text, int fontSize,
                       eng::Vec2 position, eng::Vec2 size, eng::Color color,
                       eng::ui::HAlign align = eng::ui::HAlign::Center);

// A button drawn with `sprite`. Add listeners to it.
eng::ui::Button* AddButton(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 size,
                           eng::Vec2 position);

}  // namespace SceneKit
