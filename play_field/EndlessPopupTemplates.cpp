/*
 * Connects each endless popup slot to a factory that default-constructs its class, so opening a
 * popup needs only the slot and not the class header. It must run before any of these slots is
 * instantiated.
 */
#include "play_field/EndlessPopupTemplates.h"

#include <memory>

#include "play_field/DiePopup.h"
#include "play_field/FailPopup.h"
#include "play_field/FingerClickPopup.h"
#include "play_field/RecordPopup.h"
#include "play_field/SharePopup.h"
#include "play_field/StartPopup.h"
#include "play_field/TopScorePopup.h"
#include "shell/TemplatePool.h"

namespace {
// Returns a factory, not a popup: each call of the lambda constructs a new T and hands it over as
// a node. T needs a default constructor and must derive from eng::Node.
template <class T>
TemplatePool::Factory Make() {
  return [] { return std::unique_ptr<eng::Node>(std::make_unique<T>()); };
}
}  // namespace

void RegisterEndlessPopupTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_START, Make<StartPopup>());
  TemplatePool::Register(TemplatePool::POPUP_FAIL, Make<FailPopup>());
  TemplatePool::Register(TemplatePool::POPUP_TOP_SCORE, Make<TopScorePopup>());
  TemplatePool::Register(TemplatePool::POPUP_REVIVE, Make<DiePopup>());
  TemplatePool::Register(TemplatePool::POPUP_SHARE, Make<SharePopup>());
  TemplatePool::Register(TemplatePool::POPUP_RECORD, Make<RecordPopup>());
  TemplatePool::Register(TemplatePool::POPUP_FINGER_CLICK, Make<FingerClickPopup>());
}
