#include "shell/LumPopup.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/engine.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"

std::vector<LumPopup*> LumPopup::listPopup;

LumPopup::LumPopup(std::string name) : eng::Node(std::move(name)) {}

// A popup deleted without its hooks (a tree torn down while detached) must not stay listed.
LumPopup::~LumPopup() { RemoveFromList(this); }

std::string LumPopup::TypeNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  return out;
}

void LumPopup::ReportShown(const std::string& typeName) { Analytics::LogEvent("ShowPopup_" + typeName); }

void LumPopup::RemoveFromList(LumPopup* popup) {
  listPopup.erase(std::remove(listPopup.begin(), listPopup.end(), popup), listPopup.end());
}

void LumPopup::BackButtonPressed() {
  if (listPopup.empty()) {
    eng::LogError("LumPopup::BackButtonPressed with no popup open");
    return;
  }
  listPopup.back()->OnBackButtonPressed();
}

void LumPopup::HandleBackKey(const std::function<void()>& sceneDefault) {
  eng::Engine& engine = eng::Engine::Get();
  if (!engine.BackKeyReleased()) return;
  // One release is handled once: a second caller in the same frame must not close a second popup.
  // The scene root's liveness tells this engine from a previous one with the same frame numbers.
  static eng::NodeRef<eng::Node> handledRoot;
  static uint64_t handledFrame = 0;
  if (handledRoot.Get() == engine.SceneRoot() && handledFrame == engine.FrameCount()) return;
  handledRoot = eng::NodeRef<eng::Node>(engine.SceneRoot());
  handledFrame = engine.FrameCount();
  // A rewarded video on screen is above every popup and scene: the press is the video's.
  if (AdsManager::HasInstance() && AdsManager::Instance()->HandleBackKey()) return;
  if (GetPopupCount() > 0) {
    BackButtonPressed();
  } else if (sceneDefault) {
    sceneDefault();
  }
}

void LumPopup::OnRegister() {
  scale = {1, 1};
  FillParent();  // position 0, exactly the parent's rectangle
  if (isClosed) return;
  if (std::find(listPopup.begin(), listPopup.end(), this) == listPopup.end()) listPopup.push_back(this);
}

void LumPopup::OnCleanUp() {
  if (isClosed) return;
  isClosed = true;
  RemoveFromList(this);
}

void LumPopup::Close() {
  if (isClosed) return;
  isClosed = true;
  RemoveFromList(this);
  // The handler may open the next popup or even close this one's parent; take it out first.
  std::function<void()> handler = std::move(onClose);
  onClose = nullptr;
  eng::NodeRef<eng::Node> self(this);
  if (handler) handler();
  if (eng::Node* me = self.Get()) {
    me->SetActive(false);
    me->Destroy();
  }
}

void LumPopup::OnAnimationEvent(const std::string& event) {
  if (event == "Close") Close();
}
