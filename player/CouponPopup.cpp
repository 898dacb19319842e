/*
 * Checks a typed code against the two configured coupons and pays it once. Redeem does the lasting
 * work without any display: it normalises the text, looks the coupon up with Find, tests and
 * writes the used mark, then adds the rewards. OnClickOk calls it and turns the result into a
 * message, and after a success it locks the controls, shows the rewards and closes the popup after
 * a delay.
 */
#include "player/CouponPopup.h"

#include <cctype>

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "player/RewardPayout.h"
#include "services/Analytics.h"
#include "shell/PopupKit.h"

namespace {
constexpr eng::Vec2 kPanelSize{640, 760};
constexpr int kMaxLength = 32;

void ShowMessage(eng::ui::Text* text, const std::string& term, eng::Color color) {
  if (!text) return;
  text->SetText(eng::Loc().Get(term));
  text->color = color;
}
}  // namespace

std::string CouponPopup::Normalise(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  // The unsigned type matters: isspace and tolower are undefined for negative values, which a
  // plain char can hold for non-ASCII bytes. " Ab 12 " becomes "ab12".
  for (unsigned char c : typed) {
    if (std::isspace(c)) continue;  // spaces inside, and the white space around the code
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

bool CouponPopup::Find(const std::string& normalised, Coupon& out) {
  if (normalised.empty()) return false;
  const DeploymentSettings& s = Define::Settings();
  // The configured codes pass through the same normalisation as the typed one, so case and spaces
  // in the settings make no difference. If both codes were equal, the first entry would win and
  // pay 2000 coins and 10 hammers.
  const Coupon table[] = {{Normalise(s.couponCode1), 2000, 10}, {Normalise(s.couponCode2), 500, 5}};
  for (const Coupon& c : table) {
    // A coupon whose code is left blank in the settings is skipped and cannot be redeemed.
    if (!c.code.empty() && c.code == normalised) {
      out = c;
      return true;
    }
  }
  return false;
}

CouponPopup::Result CouponPopup::Redeem(const std::string& typed, Coupon* paid) {
  const std::string code = Normalise(typed);
  Coupon coupon;
  if (!Find(code, coupon)) return Result::NotExist;
  // The code itself is the key of the used mark. Find runs first, so the store is asked only about
  // configured codes, and an unknown one gives NotExist rather than Used.
  if (eng::Prefs().HasKey(code)) return Result::Used;
  eng::Prefs().SetInt(code, 1);
  Analytics::LogEvent("Coupon_" + code);
  RewardPayout::Add(RewardType::Coin, coupon.coin);
  RewardPayout::Add(RewardType::Hammer, coupon.hammer);
  // Written only on success; for the other results the caller's coupon keeps its old content.
  if (paid) *paid = coupon;
  return Result::Redeemed;
}

CouponPopup::CouponPopup() : LumPopup("CouponPopup") { FillParent(); }

std::unique_ptr<CouponPopup> CouponPopup::BuildTemplate() {
  using namespace PopupKit;
  auto popup = std::make_unique<CouponPopup>();
  CouponPopup* self = popup.get();
  AddBackdrop(self);
  eng::Node* panel = AddPanel(self, kPanelSize);
  AddTitle(panel, eng::Loc().Get("Coupon_Title"));

  self->inventory = panel->Add<Inventory>();
  self->inventory->position = {0, 250};
  self->inventory->scale = {0.9f, 0.9f};

  AddIcon(panel, "imgGift", "Sprites/Icons/gift", {0, 140}, {96, 96});
  AddLabel(panel, "txtDesc", eng::Loc().Get("Coupon_Desc"), 32, {0, 60}, {560, 50}, kTextMuted);

  auto* field = panel->Add<eng::ui::InputField>("txtCoupon", eng::LoadSprite("Sprites/UI/white"));
  field->size = {520, 96};
  field->position = {0, -30};
  field->color = eng::Color::Hex(0xeef1fb);
  field->characterLimit = kMaxLength;
  field->textComponent->fontSize = 40;
  field->textComponent->alignment = eng::ui::HAlign::Center;
  field->placeholderComponent->fontSize = 34;
  field->placeholderComponent->alignment = eng::ui::HAlign::Center;
  field->SetPlaceholder(eng::Loc().Get("Coupon_Placeholder"));
  self->txtCoupon = field;

  self->txtMessage = AddLabel(panel, "txtMessage", "", 30, {0, -120}, {560, 56}, kTextMuted);

  self->btnOk = AddButton(panel, "btnOk", eng::Loc().Get("OK"), ButtonStyle::Primary, {0, -240}, {300, 104});
  self->btnOk->AddListener([self] { self->OnClickOk(); });
  self->btnClose = AddCloseButton(panel);
  self->btnClose->AddListener([self] { self->OnClickClose(); });
  SetupAnimations(self, "");
  return popup;
}

void CouponPopup::OnClickOk() {
  // A success disables the button for good, so a later call ends here instead of replacing the
  // success message with the "used" one.
  if (btnOk && !btnOk->interactable) return;
  const std::string typed = txtCoupon ? txtCoupon->GetText() : std::string();
  Coupon coupon;
  switch (Redeem(typed, &coupon)) {
    case Result::NotExist:
      ShowMessage(txtMessage, "CouponNotExist", eng::Color::Hex(0xd8334a));
      return;
    case Result::Used:
      ShowMessage(txtMessage, "CouponUsed", eng::Color::Hex(0xd8334a));
      return;
    case Result::Redeemed:
      break;
  }
  ShowMessage(txtMessage, "CouponRedeemed", eng::Color::Hex(0x2f9e44));
  if (btnClose) btnClose->interactable = false;
  if (btnOk) btnOk->interactable = false;
  if (txtCoupon) txtCoupon->interactable = false;
  // Display only, since Redeem has already added the coins and hammers.
  RewardPayout::Show(this, inventory, RewardType::Coin);
  RewardPayout::PlayManyCoinsLater(this);
  RewardPayout::Show(this, inventory, RewardType::Hammer);
  eng::NodeRef<CouponPopup> self(this);
  // The back key can close the popup during the wait, so the callback tests the reference before
  // using it.
  Invoke(2.5f, [self] {
    if (CouponPopup* me = self.Get()) me->Close();
  });
}

// The back key closes at once, also during the success animation: the rewards are stored already.
void CouponPopup::OnClickClose() { Close(); }
