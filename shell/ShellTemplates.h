#pragma once
// Registers the shell's popup templates (POPUP_EXIT, POPUP_TERM, POPUP_TUTORIAL) and the service
// templates of Indicator, MusicManager and SFXManager. The app calls it once at start-up, before
// the services are first used.
void RegisterShellTemplates();
