#pragma once
// The coupon popup: the player types a promotional code; each code of the deployment settings pays
// its coins and hammers once per installation. A redeemed code is stored under its normalised form.
#include <memory>
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "play_field/Inventory.h"
#include "shell/LumPopup.h"

class CouponPopup : public LumPopup {
 public:
  struct Coupon {
    std::string code;  // normalised
    int coin = 0;
    int hammer = 0;
  };
  // Lower case, every space removed, and surrounding white space trimmed.
  static std::string Normalise(const std::string& typed);
  // The coupon a normalised code names, if it is one of the two of the settings.
  static bool Find(const std::string& normalised, Coupon& out);

  enum class Result { Redeemed, NotExist, Used };
  // Checks and, when valid and new, stores and pays the code (no display).
  static Result Redeem(const std::string& typed, Coupon* paid = nullptr);

  CouponPopup();
  static std::unique_ptr<CouponPopup> BuildTemplate();

  Inventory* inventory = nullptr;
  eng::ui::InputField* txtCoupon = nullptr;
  eng::ui::Text* txtMessage = nullptr;
  eng::ui::Button* btnClose = nullptr;
  eng::ui::Button* btnOk = nullptr;

  void OnClickOk();
  void OnClickClose();
  void OnBackButtonPressed() override { OnClickClose(); }
};
