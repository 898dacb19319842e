/*
 * Ties two pool keys to factories for the countdown and result popups; each factory call makes a
 * new popup and passes its ownership to the caller.
 */
#include "tournament/TournamentGameTemplates.h"

#include <memory>

#include "shell/TemplatePool.h"
#include "tournament/TournamentCountDown.h"
#include "tournament/TournamentResultPopup.h"

namespace {
template <class T>
TemplatePool::Factory Make() {
  return [] { return std::unique_ptr<eng::Node>(std::make_unique<T>()); };
}
}  // namespace

void RegisterTournamentGameTemplates() {
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_COUNTDOWN, Make<TournamentCountDown>());
  TemplatePool::Register(TemplatePool::POPUP_TOURNAMENT_RESULT, Make<TournamentResultPopup>());
}
