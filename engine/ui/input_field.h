#pragma once
// A one-line text entry. A tap focuses it; while focused, the engine forwards typed text
// (HandleTextInput) and keys (HandleKey) to Focused(). Enter, a tap elsewhere or
// SetTextAndEndEdit end the edit and run onEndEdit.
#include <SDL_keycode.h>

#include <functional>
#include <string>

#include "engine/ui/image.h"

namespace eng::ui {

class Text;

class InputField : public Image {
 public:
  enum class ContentType { Standard, IntegerNumber };

  explicit InputField(std::string name = "InputField", std::shared_ptr<Sprite> sprite = nullptr);
  ~InputField() override;

  Text* textComponent = nullptr;         // shows the text
  Text* placeholderComponent = nullptr;  // shows the placeholder while the text is empty
  int characterLimit = 0;                // in characters (code points); 0 is no limit
  ContentType contentType = ContentType::Standard;
  bool interactable = true;
  Color caretColor = Color::Hex(0x3a3a3a);
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;

  const std::string& GetText() const { return text_; }
  // Sets the text (cut to the limit); onValueChanged runs when it changed.
  void SetText(const std::string& text);
  void SetTextWithoutNotify(const std::string& text);
  // Sets the text and ends editing as if the player had typed it and pressed Enter.
  void SetTextAndEndEdit(const std::string& text);
  void SetPlaceholder(const std::string& text);

  void Focus();
  // Ends editing (runs onEndEdit) when this field is focused.
  void EndEdit();
  bool IsFocused() const { return Focused() == this; }
  static InputField* Focused();
  // The engine calls this on every press: a press outside the focused field ends its edit.
  static void NotifyPointerDown(Node* pressed);

  void HandleTextInput(const std::string& utf8);
  void HandleKey(SDL_Keycode key);

  bool OnPointerDown(const PointerEvent& e) override;
  bool OnPointerClick(const PointerEvent& e) override;
  bool IsInteractable() const override { return interactable; }
  std::string DebugText() const override { return text_; }
  void Update(float dt) override;
  void OnDisable() override;
  void Draw(Renderer& renderer, const DrawState& state) override;

 private:
  void Apply(std::string text, bool notify);
  std::string Filter(const std::string& text) const;
  std::string text_;
  bool wasDown_ = false;
  uint64_t pressFrame_ = ~uint64_t(0);
};

}  // namespace eng::ui
