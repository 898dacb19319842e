/*
 * Builds the shared parts of a dialog as child nodes and the clips that animate them. A popup's
 * constructor adds the backdrop before the panel, fills the panel, then calls SetupAnimations on
 * the same root. The clips address the backdrop and panel by the name constants, so those nodes
 * must keep their names. Closing runs through the clip: its last-frame event reaches LumPopup,
 * which then removes the popup.
 */
#include "shell/PopupKit.h"

#include <algorithm>
#include <vector>

#include "engine/sprite.h"
#include "engine/tween.h"

namespace PopupKit {

namespace {

// Samples an easing into animation keys (the animator interpolates linearly between keys).
std::vector<eng::Keyframe> EasedKeys(float from, float to, float start, float length, eng::Ease ease, int steps = 10) {
  std::vector<eng::Keyframe> keys;
  keys.reserve(steps + 1);
  // Both ends are included, so 10 steps give 11 keys; over the opening's 0.25 s they lie 0.025 s
  // apart. `steps` must be above 0, as it divides.
  for (int i = 0; i <= steps; ++i) {
    float t = float(i) / float(steps);
    keys.push_back({start + t * length, from + (to - from) * eng::Evaluate(ease, t)});
  }
  return keys;
}

// Width a one-line text of this size takes.
float MeasureWidth(const std::string& text, int fontSize) {
  // The probe is a temporary that never joins the tree; it exists only to be measured.
  eng::ui::Text probe("probe", text, fontSize);
  return probe.PreferredSize().x;
}

}  // namespace

const char* ButtonSprite(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::Primary: return "Sprites/UI/button_orange";
    case ButtonStyle::Secondary: return "Sprites/UI/button_green";
    case ButtonStyle::Blue: return "Sprites/UI/button_blue";
    case ButtonStyle::Gray: return "Sprites/UI/button_gray";
    case ButtonStyle::Purple: return "Sprites/UI/button_purple";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "Sprites/UI/button_gray";
}

eng::ui::Image* AddBackdrop(eng::Node* root, uint8_t opacity) {
  auto* dim = root->Add<eng::ui::Image>(kBackdropName);
  dim->FillParent();
  dim->color = eng::Color::Black().WithAlpha(opacity);
  dim->raycastTarget = true;  // the dialog is modal
  return dim;
}

eng::ui::Image* AddPanel(eng::Node* root, eng::Vec2 size, eng::Vec2 position, bool dark) {
  auto* panel = root->Add<eng::ui::Image>(kPanelName, eng::LoadSprite(dark ? "Sprites/UI/panel_dark" : "Sprites/UI/panel"));
  panel->size = size;
  panel->position = position;
  panel->raycastTarget = true;  // taps on the card do not reach the backdrop
  return panel;
}

eng::ui::Text* AddTitle(eng::Node* panel, const std::string& text, int fontSize) {
  // A 600 wide panel gets a 516 wide ribbon; a 400 wide one would get 344 and is raised to 360, a
  // 700 wide one would get 602 and is cut to 560.
  float width = std::clamp(panel->size.x * 0.86f, 360.0f, 560.0f);
  auto* ribbon = panel->Add<eng::ui::Image>("Title", eng::LoadSprite("Sprites/UI/panel_header"));
  ribbon->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
  ribbon->size = {width, 150};
  ribbon->position = {0, -6};
  ribbon->raycastTarget = false;
  // The band of the ribbon picture sits a little above its middle; the tails hang below.
  auto* label = ribbon->Add<eng::ui::Text>("txtTitle", text, fontSize);
  label->SetAnchors({0, 0}, {1, 1});
  // With anchors stretched over the ribbon, size is relative to it: a 516 x 150 ribbon leaves the
  // text 396 x 70.
  label->size = {-120, -80};
  label->position = {0, 8};
  label->color = kTextLight;
  label->autoShrink = true;
  return label;
}

eng::ui::Text* AddLabel(eng::Node* parent, const std::string& name, const std::string& text, int fontSize,
                        eng::Vec2 position, eng::Vec2 size, eng::Color color) {
  auto* label = parent->Add<eng::ui::Text>(name, text, fontSize);
  label->position = position;
  label->size = size;
  label->color = color;
  label->wrap = true;
  label->autoShrink = true;
  return label;
}

eng::ui::Button* AddButton(eng::Node* parent, const std::string& name, const std::string& label, ButtonStyle style,
                           eng::Vec2 position, eng::Vec2 size, const ButtonExtras& extras) {
  auto* button = parent->Add<eng::ui::Button>(name, eng::LoadSprite(ButtonSprite(style)));
  button->position = position;
  button->size = size;
  // The face has a darker lip at the bottom; its optical centre is a little higher.
  const float lift = 4;
  if (extras.icon.empty() && extras.price.empty()) {
    eng::ui::Text* text = button->SetLabel(label, extras.fontSize);
    text->size = {-36, 0};
    text->position = {0, lift};
    text->color = kTextLight;
    text->autoShrink = true;
    return button;
  }
  // Icon, label and price laid out in a row centred on the button; too wide for the face, the
  // whole row takes a smaller font until it fits.
  const float gap = 10;
  const float room = size.x - 40;
  int fontSize = extras.fontSize;
  float iconSize = 0, coinSize = 0, labelWidth = 0, priceWidth = 0, total = 0;
  for (;;) {
    iconSize = fontSize * 1.35f;
    coinSize = fontSize * 1.15f;
    labelWidth = label.empty() ? 0 : MeasureWidth(label, fontSize);
    priceWidth = extras.price.empty() ? 0 : MeasureWidth(extras.price, fontSize);
    total = 0;
    // The gap is counted only between items, so a lone icon adds none.
    auto addWidth = [&](float w) { total += (total > 0 ? gap : 0) + w; };
    if (!extras.icon.empty()) addWidth(iconSize);
    if (labelWidth > 0) addWidth(labelWidth);
    if (!extras.price.empty()) addWidth(coinSize + 6 + priceWidth);
    // At 14 the loop ends even if the row is still too wide, so a very long label can stick out of
    // the face.
    if (total <= room || fontSize <= 14) break;
    // Scales the font by the overshoot: with room 240 and a total of 264, size 40 becomes 36. The
    // gaps do not shrink with the font, so another pass may be needed; the fontSize - 1 bound
    // makes each pass shrink by at least one and the loop end.
    fontSize = std::max(14, std::min(fontSize - 1, int(fontSize * room / total)));
  }
  // `x` is the left edge of the next item. Positions are centres, so place() adds half the width,
  // then moves on past the item and a gap.
  float x = -total * 0.5f;
  auto place = [&](eng::Node* n, float w) {
    n->position = {x + w * 0.5f, lift};
    x += w + gap;
  };
  if (!extras.icon.empty()) place(AddIcon(button, "imgIcon", extras.icon, {}, {iconSize, iconSize}), iconSize);
  if (labelWidth > 0) {
    auto* text = button->Add<eng::ui::Text>("Text", label, fontSize);
    text->size = {labelWidth + 2, size.y};
    text->color = kTextLight;
    button->label = text;
    place(text, labelWidth + 2);
    // The text box is 2 wider than the measured label, but `total` does not include that; stepping
    // back keeps the price where the measurement put it.
    x -= 2;
  }
  if (!extras.price.empty()) {
    // Must match the width added to `total` in the loop, or the row is no longer centred.
    const float rowWidth = coinSize + 6 + priceWidth;
    auto* row = button->Add<eng::Node>("Price");
    row->size = {rowWidth, size.y};
    place(row, rowWidth);
    AddIcon(row, "imgCoin", "Sprites/Icons/coin", {(-rowWidth + coinSize) * 0.5f, 0}, {coinSize, coinSize});
    auto* price = row->Add<eng::ui::Text>("txtPrice", extras.price, fontSize);
    price->size = {priceWidth + 2, size.y};
    // With a 46 coin and a 60 wide price the row is 112: the coin spans -56 to -10, and the 62
    // wide box sits at 26, spanning -5 to 57, one unit beyond the measured text on each side.
    price->position = {(rowWidth - price->size.x) * 0.5f + 1, 0};
    price->color = kTextLight;
    // A button without a label text exposes its price as the label.
    if (!button->label) button->label = price;
  }
  return button;
}

eng::ui::Button* AddCloseButton(eng::Node* panel) {
  auto* button = panel->Add<eng::ui::Button>("btnClose", eng::LoadSprite("Sprites/Icons/close"));
  button->SetAnchors({1, 1}, {1, 1});
  button->position = {-30, -30};
  button->size = {88, 88};
  button->preserveAspect = true;
  return button;
}

eng::ui::Image* AddIcon(eng::Node* parent, const std::string& name, const std::string& sprite, eng::Vec2 position,
                        eng::Vec2 size) {
  auto* icon = parent->Add<eng::ui::Image>(name, eng::LoadSprite(sprite));
  icon->position = position;
  icon->size = size;
  icon->preserveAspect = true;
  icon->raycastTarget = false;
  return icon;
}

eng::ui::Text* AddCoinRow(eng::Node* parent, const std::string& textName, const std::string& amount,
                          eng::Vec2 position, int fontSize, eng::Color color) {
  const float coin = fontSize * 1.3f;
  const float gap = 10;
  // Room for a few more digits than the initial amount, so a count-up does not overflow.
  float textWidth = std::max(MeasureWidth(amount, fontSize), fontSize * 2.5f);
  auto* row = parent->Add<eng::Node>(textName + "Row");
  row->position = position;
  row->size = {coin + gap + textWidth, coin};
  // The coin sits flush with the row's left end and the text with its right end, which leaves
  // exactly `gap` between them.
  AddIcon(row, "imgCoin", "Sprites/Icons/coin", {(-row->size.x + coin) * 0.5f, 0}, {coin, coin});
  auto* text = row->Add<eng::ui::Text>(textName, amount, fontSize);
  text->size = {textWidth, coin};
  text->position = {(row->size.x - textWidth) * 0.5f, 0};
  // Keeps the first digit beside the coin while the amount grows into the spare room.
  text->alignment = eng::ui::HAlign::Left;
  text->color = color;
  return text;
}

eng::AnimationClip OpenClip(const std::string& state) {
  eng::AnimationClip clip;
  clip.name = state;
  clip.length = kOpenLength;
  // Out-back overshoots, so the panel grows briefly past full size before settling at 1.
  clip.Track(kPanelName, eng::AnimProperty::Scale, EasedKeys(0.6f, 1.0f, 0, kOpenLength, eng::Ease::OutBack));
  clip.Track(kPanelName, eng::AnimProperty::Alpha, {{0, 0}, {0.1f, 1}});
  clip.Track(kBackdropName, eng::AnimProperty::Alpha, {{0, 0}, {0.2f, 1}});
  return clip;
}

eng::AnimationClip CloseClip(const std::string& state) {
  eng::AnimationClip clip;
  clip.name = state;
  clip.length = kCloseLength;
  // Eight steps over 0.2 s give the same 0.025 s key spacing as the opening.
  clip.Track(kPanelName, eng::AnimProperty::Scale, EasedKeys(1.0f, 0.6f, 0, kCloseLength, eng::Ease::InBack, 8));
  // The panel stays opaque for the first 0.08 s, so the start of the shrink is seen before it
  // fades.
  clip.Track(kPanelName, eng::AnimProperty::Alpha, {{0, 1}, {0.08f, 1}, {kCloseLength, 0}});
  clip.Track(kBackdropName, eng::AnimProperty::Alpha, {{0, 1}, {kCloseLength, 0}});
  // LumPopup compares this name exactly. Without the event the popup would stay on the stack,
  // faded out but still present.
  clip.Event(kCloseLength, "Close");
  return clip;
}

void SetupAnimations(eng::Node* root, const std::string& closeState) {
  eng::Animator* animator = root->EnsureAnimator();
  animator->AddState(OpenClip());
  // Without a closing state no "Close" event comes from here, so such a popup has to call Close()
  // itself.
  if (!closeState.empty()) animator->AddState(CloseClip(closeState));
  animator->Play(kOpenState);
}

}  // namespace PopupKit
