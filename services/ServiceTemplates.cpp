/*
 * Registers, under POPUP_REVIEW, a builder that returns the review popup as a plain node.
 */
#include "services/ServiceTemplates.h"

#include "services/ReviewPopup.h"
#include "shell/TemplatePool.h"

void RegisterServiceTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_REVIEW, [] { return std::unique_ptr<eng::Node>(ReviewPopup::BuildTemplate()); });
}
