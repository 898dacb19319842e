/*
 * Maps popup keys and service names to factories, so registration itself builds no popup or
 * service; the work is done when a factory is called.
 */
#include "shell/ShellTemplates.h"

#include <memory>

#include "shell/ExitPopup.h"
#include "shell/Indicator.h"
#include "shell/MusicManager.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"
#include "shell/TermPopup.h"
#include "shell/TutorialPopup.h"

void RegisterShellTemplates() {
  // The popup is converted to a pointer to its eng::Node base, which gives the popup factories one
  // common return type.
  TemplatePool::Register(TemplatePool::POPUP_EXIT, [] { return std::unique_ptr<eng::Node>(ExitPopup::BuildTemplate()); });
  TemplatePool::Register(TemplatePool::POPUP_TERM, [] { return std::unique_ptr<eng::Node>(TermPopup::BuildTemplate()); });
  TemplatePool::Register(TemplatePool::POPUP_TUTORIAL,
                         [] { return std::unique_ptr<eng::Node>(TutorialPopup::BuildTemplate()); });
  ServiceTemplates::Register("Indicator", [] { return Indicator::BuildTemplate(); });
  ServiceTemplates::Register("MusicManager", [] { return MusicManager::BuildTemplate(); });
  ServiceTemplates::Register("SFXManager", [] { return SFXManager::BuildTemplate(); });
}
