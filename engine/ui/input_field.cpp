/*
 * Edits one line of text, with a single focused field for the whole program held in g_focused.
 * Typed text, backspace and the setters all go through Apply, which filters the whole string,
 * updates the two child texts and reports a change. Focus and EndEdit move g_focused and switch
 * SDL text input along with it. Update and NotifyPointerDown end the edit when a press lands
 * elsewhere.
 */
#include "engine/ui/input_field.h"

#include <SDL.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/font.h"
#include "engine/renderer.h"
#include "engine/ui/text.h"

namespace eng::ui {

namespace {
InputField* g_focused = nullptr;

}  // namespace

InputField::InputField(std::string name, std::shared_ptr<Sprite> s) : Image(std::move(name), std::move(s)) {
  placeholderComponent = Add<Text>("Placeholder");
  textComponent = Add<Text>("Text");
  for (Text* t : {placeholderComponent, textComponent}) {
    t->FillParent();
    t->size = {-32, -12};  // inner padding
    t->alignment = HAlign::Left;
    t->richText = false;
    t->autoShrink = false;
    t->fontSize = 32;
    t->bold = false;
    t->color = Color::Hex(0x2b2b2b);
  }
  placeholderComponent->color = Color::Hex(0x2b2b2b, 128);
}

InputField::~InputField() {
  // Keeps the shared pointer from outliving the field; no callback runs here.
  if (g_focused == this) g_focused = nullptr;
}

InputField* InputField::Focused() { return g_focused; }

std::string InputField::Filter(const std::string& in) const {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < in.size();) {
    size_t start = i;
    // NextCodepoint moves i past the character, so start to i spans its bytes for the append
    // below.
    uint32_t cp = NextCodepoint(in, i);
    if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD) continue;  // one line, valid characters only
    if (contentType == ContentType::IntegerNumber) {
      // A minus counts only as the first kept character: "1-2" becomes "12", while "-12" stays.
      bool sign = cp == '-' && out.empty();
      if (!sign && (cp < '0' || cp > '9')) continue;
    }
    if (characterLimit > 0 && count >= size_t(characterLimit)) break;
    out.append(in, start, i - start);
    ++count;
  }
  return out;
}

void InputField::Apply(std::string text, bool notify) {
  text = Filter(text);
  // Compared after filtering, so typing a rejected character changes nothing and does not run
  // onValueChanged.
  bool changed = text != text_;
  text_ = std::move(text);
  textComponent->SetText(text_);
  placeholderComponent->SetActive(text_.empty());
  if (changed && notify && onValueChanged) onValueChanged(text_);
}

void InputField::SetText(const std::string& text) { Apply(text, true); }
void InputField::SetTextWithoutNotify(const std::string& text) { Apply(text, false); }

void InputField::SetTextAndEndEdit(const std::string& text) {
  Apply(text, true);
  // EndEdit does nothing without focus, so an unfocused field runs onEndEdit itself.
  if (g_focused == this) {
    EndEdit();
  } else if (onEndEdit) {
    onEndEdit(text_);
  }
}

void InputField::SetPlaceholder(const std::string& text) { placeholderComponent->SetText(text); }

void InputField::Focus() {
  if (!interactable || g_focused == this) return;
  // The old field ends its edit first, so its onEndEdit runs before this one takes the focus.
  if (g_focused) g_focused->EndEdit();
  g_focused = this;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void InputField::EndEdit() {
  if (g_focused != this) return;
  // Focus is dropped and text input stopped before the callback, so onEndEdit may focus a field
  // again without this call undoing it.
  g_focused = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  if (onEndEdit) onEndEdit(text_);
}

void InputField::NotifyPointerDown(Node* pressed) {
  InputField* f = g_focused;
  // A press on the field or one of its descendants keeps the edit going; a null target counts as
  // outside.
  if (f && pressed != f && !(pressed && pressed->IsDescendantOf(f))) f->EndEdit();
}

void InputField::HandleTextInput(const std::string& utf8) {
  if (g_focused != this) return;
  // Refilters old and new text together, so the character limit and the leading minus rule hold
  // for the whole string.
  Apply(text_ + utf8, true);
}

void InputField::HandleKey(SDL_Keycode key) {
  if (g_focused != this) return;
  if (key == SDLK_BACKSPACE) {
    if (text_.empty()) return;
    // Back to the start of the last UTF-8 character.
    size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    // For "a" followed by a two-byte character, end starts at 2, steps back to 1, and only "a" is
    // kept.
    Apply(text_.substr(0, end), true);
  } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) {
    EndEdit();
  }
}

bool InputField::OnPointerDown(const PointerEvent&) {
  // Lets Update tell a press on this field from one elsewhere in the same frame.
  if (Engine::Exists()) pressFrame_ = Engine::Get().FrameCount();
  return true;
}

bool InputField::OnPointerClick(const PointerEvent&) {
  Focus();
  return true;
}

void InputField::Update(float) {
  // A press that began elsewhere ends the edit (when the engine does not report presses itself).
  bool down = Engine::Get().PointerIsDown();
  // Reacts only in the frame where the pointer goes down, not while it is held. The initial
  // pressFrame_ is the largest 64-bit value, so it matches no real frame.
  if (down && !wasDown_ && g_focused == this && pressFrame_ != Engine::Get().FrameCount()) EndEdit();
  wasDown_ = down;
}

void InputField::OnDisable() {
  // Hidden or destroyed while editing: drop the focus quietly (its owner may be going away).
  if (g_focused != this) return;
  g_focused = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

void InputField::Draw(Renderer& renderer, const DrawState& state) {
  DrawWith(renderer, state, color);
  if (g_focused != this) return;
  // The caret blinks twice a second on real time.
  double t = Engine::Exists() ? Engine::Get().RealTime() : 0.0;
  // The caret shows during the first half of each second: drawn at 3.2, hidden at 3.7.
  if (std::fmod(t, 1.0) >= 0.5) return;
  Vec2 local = RectSize();
  // Ratio of drawn to local width, which brings text width, caret size and gap to the drawn scale.
  float s = local.x > 0 ? state.rect.size.x / local.x : 1.0f;
  Rect tr = textComponent->WorldRect();
  float w = text_.empty() ? 0.0f : textComponent->LastLineWidth() * s;
  float x = textComponent->alignment == HAlign::Left    ? tr.Left() + w
            : textComponent->alignment == HAlign::Right ? tr.Right()
                                                        : tr.center.x + w * 0.5f;
  float h = textComponent->fontSize * 1.1f * s;
  Color c = caretColor;
  c.a = uint8_t(std::lround(c.a * std::clamp(state.alpha, 0.0f, 1.0f)));
  renderer.FillRect({{x + 2 * s, tr.center.y}, {3 * s, h}}, c);
}

}  // namespace eng::ui
