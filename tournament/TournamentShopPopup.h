#pragma once
// The retry: the server clears the player's four rounds so that they can be played again (the
// best total stays). With videos enabled for the tournament the retry is had for a rewarded
// video ("Tournament_Retry"); otherwise it is free. Its own spinner shows until a video is
// ready. A successful retry reloads the lobby; a failed one leaves the popup open. Close and the
// back key play "Close", which ends by closing the popup.
#include "engine/animator.h"
#include "engine/event.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "shell/LumPopup.h"

class TournamentShopPopup : public LumPopup {
 public:
  static constexpr const char* kCloseState = "Close";

  TournamentShopPopup();

  eng::Animator* anim = nullptr;
  eng::ui::Button* btnRewardAds = nullptr;  // the retry for a video
  eng::ui::Button* btnRetryFree = nullptr;  // the retry without a video
  eng::Node* indicator = nullptr;           // the popup's own spinner

  void OnClickRewardAds();
  void OnClickRetryFree();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;
  void OnDestroyed() override;
  void Update(float dt) override;

 private:
  // Asks the server to clear the record: the lobby reloads on success, the popup stays otherwise.
  void PlayAgain();

  eng::Event::Id adLoaded_ = 0;
  eng::Node* spinner_ = nullptr;
};
