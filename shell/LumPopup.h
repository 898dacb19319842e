#pragma once
// The base of every dialog. A popup is built from a TemplatePool slot into a scene's popup layer,
// registers itself on an app-wide stack at its first frame, and leaves the stack when it closes or
// when its object is destroyed (a scene change). The device back key always goes to the topmost
// popup:
//
//   auto* shop = LumPopup::Create<ShopPopup>(TemplatePool::POPUP_SHOP, uiPopup);
//   if (shop) shop->onClose = [this] { RefreshCoins(); };
//   ...
//   // in the scene's Update:
//   LumPopup::HandleBackKey([this] { OnClickPause(); });
//
// A popup that closes with an animation plays it and lets the clip's "Close" event (the last
// frame) call Close(), so onClose runs after the animation.
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/log.h"
#include "engine/node.h"
#include "shell/TemplatePool.h"

class LumPopup : public eng::Node {
 public:
  explicit LumPopup(std::string name);
  ~LumPopup() override;

  // Open popups in the order they registered; the last one is the topmost.
  static std::vector<LumPopup*> listPopup;

  // Builds the template of `slot` under `parent` (the calling scene's popup layer), takes its T and
  // reports "ShowPopup_<T>". Null, with a log line, when the slot is empty, the parent is missing or
  // the template carries no T (the copy is then destroyed again).
  template <class T>
  static T* Create(const std::string& slot, eng::Node* parent);

  static int GetPopupCount() { return static_cast<int>(listPopup.size()); }
  // Hands the back key to the topmost popup. Callers check GetPopupCount() first.
  static void BackButtonPressed();
  // What every scene runs each frame: when the back key was released this frame, the topmost popup
  // handles it, otherwise `sceneDefault` runs. Handles one release once, however many callers ask.
  static void HandleBackKey(const std::function<void()>& sceneDefault);

  // Leaves the stack, runs onClose once, hides and destroys the popup. Harmless when closed.
  virtual void Close();
  // Every popup says what the back key does.
  virtual void OnBackButtonPressed() = 0;
  bool IsClosed() const { return isClosed; }

  // Runs once when the popup is closed with Close (not when it is destroyed otherwise).
  std::function<void()> onClose;

  // "ShopPopup" for ShopPopup: the demangled type name used for analytics.
  static std::string TypeNameOf(const std::type_info& type);

 protected:
  // Registration, at the popup's first frame: scale 1, position 0, fills its parent, joins the stack.
  virtual void OnRegister();
  // Clean-up when the object is destroyed without Close: leaves the stack, onClose does not run.
  virtual void OnCleanUp();

  void Start() override { OnRegister(); }
  void OnDestroyed() override { OnCleanUp(); }
  // The "Close" event of a closing animation.
  void OnAnimationEvent(const std::string& event) override;

  bool isClosed = false;

 private:
  static void ReportShown(const std::string& typeName);
  static void RemoveFromList(LumPopup* popup);
};

template <class T>
T* LumPopup::Create(const std::string& slot, eng::Node* parent) {
  static_assert(std::is_base_of_v<LumPopup, T>, "popups derive from LumPopup");
  if (!parent) {
    eng::LogError("LumPopup::Create " + slot + ": no parent");
    return nullptr;
  }
  eng::Node* made = TemplatePool::Instance()->Instantiate(slot, parent);
  if (!made) return nullptr;  // TemplatePool logged the empty slot
  T* popup = made->FindComponent<T>();
  if (!popup) {
    eng::LogError("LumPopup::Create " + slot + ": the template has no " + TypeNameOf(typeid(T)));
    made->Destroy();
    return nullptr;
  }
  // The popup's own class, also when the caller asks only for the base (the game scene opens the
  // shop as a LumPopup to keep its layer free of the shop's).
  ReportShown(TypeNameOf(typeid(*popup)));
  return popup;
}
