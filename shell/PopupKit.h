#pragma once
// Building blocks every popup of the game is made from, so that all dialogs share one look.
//
// A popup's root is its LumPopup node (named after the class, filling the popup layer). Under it
// the kit builds, in draw order:
//
//   imgDim   AddBackdrop   full-screen dim layer; takes every tap so nothing below reacts
//   Panel    AddPanel      the centred card (nine-sliced "Sprites/UI/panel")
//     Title    AddTitle      ribbon across the panel's top edge with "txtTitle"
//     btnClose AddCloseButton round close button on the panel's top-right corner
//     ...      AddLabel / AddButton / AddCoinRow / AddIcon for the content
//
// and gives the root its opening and closing animation states:
//
//   ExitPopup::ExitPopup() : LumPopup("ExitPopup") {
//     PopupKit::AddBackdrop(this);
//     eng::Node* panel = PopupKit::AddPanel(this, {600, 480});
//     PopupKit::AddTitle(panel, eng::Loc().Get("Exit_Title"));
//     PopupKit::AddLabel(panel, "txtMessage", eng::Loc().Get("Exit_Message"), 36, {0, 40}, {520, 160});
//     auto* exit = PopupKit::AddButton(panel, "btnExit", "Quit", PopupKit::ButtonStyle::Primary, {130, -150});
//     exit->AddListener([this] { OnClickExit(); });
//     PopupKit::SetupAnimations(this, "Popup Exit Close");  // plays the opening at once
//   }
//   void ExitPopup::OnClickClose() { GetAnimator()->Play("Popup Exit Close"); }  // "Close" ends it
//
// Coordinates are reference units relative to the parent's centre (y up). Panel content is placed
// relative to the panel's centre. Every function returns the node it made, already attached.
#include <cstdint>
#include <string>

#include "engine/animator.h"
#include "engine/math.h"
#include "engine/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace PopupKit {

// Text colours: on the light panel, muted notes, and on coloured buttons and ribbons.
inline constexpr eng::Color kTextDark = eng::Color::Hex(0x2b3360);
inline constexpr eng::Color kTextMuted = eng::Color::Hex(0x6d7599);
inline constexpr eng::Color kTextLight = eng::Color::White();
inline constexpr eng::Color kTextGold = eng::Color::Hex(0xe0900c);

inline constexpr eng::Vec2 kButtonSize{280, 104};
inline constexpr eng::Vec2 kSmallButtonSize{220, 92};
inline constexpr int kTitleSize = 48;
inline constexpr int kBodySize = 34;
inline constexpr int kButtonFontSize = 40;

// Names of the parts, for clip tracks and for finding them.
inline constexpr const char* kBackdropName = "imgDim";
inline constexpr const char* kPanelName = "Panel";
// The opening state every popup gets.
inline constexpr const char* kOpenState = "Popup Open";
inline constexpr float kOpenLength = 0.25f;
inline constexpr float kCloseLength = 0.2f;

// Primary = orange (the main action), Secondary = green (confirm, free), Blue (info, retry),
// Gray (disabled, cancel), Purple (premium).
enum class ButtonStyle { Primary, Secondary, Blue, Gray, Purple };
const char* ButtonSprite(ButtonStyle style);

// Extras of a button: an icon left of the label and/or a coin price right of it.
struct ButtonExtras {
  std::string icon;   // sprite path, e.g. "Sprites/Icons/video"; empty: none
  std::string price;  // e.g. "100": a coin icon and the amount; empty: none
  int fontSize = kButtonFontSize;
};

// Full-screen dim layer named "imgDim", black with `opacity` of 255. It catches taps.
eng::ui::Image* AddBackdrop(eng::Node* root, uint8_t opacity = 170);

// The centred card named "Panel" (light, or "Sprites/UI/panel_dark" when dark).
eng::ui::Image* AddPanel(eng::Node* root, eng::Vec2 size, eng::Vec2 position = {}, bool dark = false);

// A ribbon named "Title" across the panel's top edge, with the text "txtTitle" (returned).
eng::ui::Text* AddTitle(eng::Node* panel, const std::string& text, int fontSize = kTitleSize);

// A text label; wraps within `size` and shrinks to fit when too long.
eng::ui::Text* AddLabel(eng::Node* parent, const std::string& name, const std::string& text, int fontSize,
                        eng::Vec2 position, eng::Vec2 size, eng::Color color = kTextDark);

// A nine-sliced button with a white label (icon and price optional). Add listeners to it.
eng::ui::Button* AddButton(eng::Node* parent, const std::string& name, const std::string& label,
                           ButtonStyle style, eng::Vec2 position, eng::Vec2 size = kButtonSize,
                           const ButtonExtras& extras = {});

// The round close button "btnClose" on the panel's top-right corner.
eng::ui::Button* AddCloseButton(eng::Node* panel);

// A picture that does not take taps.
eng::ui::Image* AddIcon(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 position,
                        eng::Vec2 size);

// A coin icon followed by an amount; the row (named `textName` + "Row") is centred on `position`
// for the initial text. Returns the amount's text, named `textName` (e.g. "txtCoin").
eng::ui::Text* AddCoinRow(eng::Node* parent, const std::string& textName, const std::string& amount,
                          eng::Vec2 position, int fontSize = 44, eng::Color color = kTextDark);

// Clips. The opening fades the backdrop in and pops the panel from 0.6 with an out-back scale in
// 0.25 s; the closing shrinks and fades the panel and the backdrop in 0.2 s and raises "Close" at
// its last frame (LumPopup closes on it).
eng::AnimationClip OpenClip(const std::string& state = kOpenState);
eng::AnimationClip CloseClip(const std::string& state);

// Adds the opening state and the closing state `closeState` to the root's animator and plays the
// opening (the root shows its first frame at the clip's start). An empty closeState adds none.
void SetupAnimations(eng::Node* root, const std::string& closeState);

}  // namespace PopupKit
