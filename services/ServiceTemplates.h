#pragma once
// The templates of the platform services' screens (POPUP_REVIEW). The app calls this at start-up.
void RegisterServiceTemplates();
