/*
 * Fills the template pool with factories for the ranking popup, its world row and the profile
 * popup.
 */
#include "server/ServerTemplates.h"

#include <memory>

#include "server/RankElement.h"
#include "server/RankPopup.h"
#include "server/UserProfilePopup.h"
#include "shell/TemplatePool.h"

namespace {
// T needs a default constructor and must derive from eng::Node; each factory call builds a new
// node.
template <class T>
TemplatePool::Factory Make() {
  return [] { return std::unique_ptr<eng::Node>(std::make_unique<T>()); };
}
}  // namespace

void RegisterServerTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_RANK, Make<RankPopup>());
  TemplatePool::Register(TemplatePool::RANK_ELEMENT, Make<RankElement>());
  TemplatePool::Register(TemplatePool::POPUP_USER_PROFILE, Make<UserProfilePopup>());
}
