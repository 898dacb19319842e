/*
 * Builds and runs the item shop, where items are bought with coins or earned by watching videos.
 * BuildTemplate lays out the nodes and stores pointers to those that change later, then OnCreated
 * fills in the real balance and stocks. Purchases by coins go through Buy, which finishes within
 * the call; the video paths pay in a callback that can arrive after the shop is gone, so they hold
 * a NodeRef instead of a plain pointer. In each case the player data changes first and the
 * displays follow it.
 */
#include "player/ShopPopup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/localization.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "play_field/EffectManager.h"
#include "play_field/ItemKit.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "shell/Indicator.h"
#include "shell/LumAnimation.h"
#include "shell/PopupKit.h"
#include "shell/SFXManager.h"

namespace {
constexpr eng::Vec2 kPanelSize{700, 1220};
constexpr float kRowWidth = 640;

// The placement name passed along with a video request. The return after the switch only serves a
// value outside the enum.
const char* Placement(ItemType item) {
  switch (item) {
    case ItemType::Hammer: return "Item_Hammer";
    case ItemType::RocketH: return "Item_RocketH";
    case ItemType::RocketV: return "Item_RocketV";
    case ItemType::Freeze: return "Item_Freeze";
  }
  return "Item_Hammer";
}
}  // namespace

ShopPopup::ShopPopup() : LumPopup("ShopPopup") { FillParent(); }

int ShopPopup::PriceOf(ItemType item, int value) {
  const int each = item == ItemType::Hammer ? 100 : 200;
  // The discount holds for exactly twelve: 11 hammers cost 1100, 12 cost 1000 and 13 cost 1300.
  if (value == kBigPack) return each * 10;  // twelve for the price of ten
  return each * value;
}

std::unique_ptr<ShopPopup> ShopPopup::BuildTemplate() {
  using namespace PopupKit;
  auto popup = std::make_unique<ShopPopup>();
  ShopPopup* self = popup.get();
  AddBackdrop(self);
  eng::Node* panel = AddPanel(self, kPanelSize);
  AddTitle(panel, eng::Loc().Get("Shop_Title"));

  self->txtCoin = AddCoinRow(panel, "txtCoin", "0", {0, 480}, 44);
  // AddCoinRow returns only the text, so the coin picture is looked up beside it.
  // OnClickRewardCoin uses it as the target of the coin burst.
  self->iconCoin = self->txtCoin->Parent()->FindByName("imgCoin");

  // Rows are 118 high and 135 apart, which leaves gaps of 17. Four items sit at 345, 210, 75 and
  // -60, so the lowest ends at -119, above the video button whose top edge is at -148.
  float y = 345;
  for (ItemType item : ItemKit::kAll) {
    self->AddItemRow(panel, item, y);
    y -= 135;
  }

  // Coins for a video; the coin of its price row is where the flights start.
  self->objRewardAds = AddButton(panel, "objRewardAds", eng::Loc().Get("Shop_FreeCoin"), ButtonStyle::Secondary,
                                 {0, -200}, {kRowWidth - 40, 104},
                                 ButtonExtras{"Sprites/Icons/video", "+" + std::to_string(kRewardCoin), 40});
  self->objRewardAds->AddListener([self] { self->OnClickRewardCoin(); });
  self->iconRewardCoin = self->objRewardAds->FindByName("imgCoin");
  // Without a coin picture on the button the flights start from the button itself.
  if (!self->iconRewardCoin) self->iconRewardCoin = self->objRewardAds;

  self->objShowMore = AddButton(panel, "objShowMore", eng::Loc().Get("Shop_More"), ButtonStyle::Blue, {0, -330},
                                {360, 92}, ButtonExtras{"", "", 36});
  self->objShowMore->AddListener([self] { self->OnClickMore(); });

  // The twelve-packs, shown by "show more" where the button was.
  auto* row1 = panel->Add<eng::Node>("HiddenBundles1");
  row1->size = {kRowWidth, 170};
  // This group reaches from -260 down to -430 and overlaps the "show more" button, which spans
  // -284 to -376. That is why OnClickMore hides the button when it shows the groups.
  row1->position = {0, -345};
  AddLabel(row1, "txtBundles", eng::Loc().Get("Shop_Bundles"), 30, {0, 58}, {kRowWidth, 40}, kTextMuted);
  self->AddBigPack(row1, ItemType::Hammer, {-162, -20});
  self->AddBigPack(row1, ItemType::RocketH, {162, -20});
  auto* row2 = panel->Add<eng::Node>("HiddenBundles2");
  row2->size = {kRowWidth, 110};
  row2->position = {0, -488};
  self->AddBigPack(row2, ItemType::RocketV, {-162, 0});
  self->AddBigPack(row2, ItemType::Freeze, {162, 0});
  for (eng::Node* row : {static_cast<eng::Node*>(row1), static_cast<eng::Node*>(row2)}) {
    row->SetActive(false);
    self->hiddens.push_back(row);
  }

  AddCloseButton(panel)->AddListener([self] { self->OnClickClose(); });
  // The state name given here is the one OnClickClose plays, so the two must stay the same.
  SetupAnimations(self, kCloseState);
  self->animator = self->GetAnimator();
  return popup;
}

// Builds one item's row: icon, stock badge, texts, the buy button and the video button. It also
// stores the badge's text in the member for that item, where CountText finds it.
void ShopPopup::AddItemRow(eng::Node* panel, ItemType item, float y) {
  using namespace PopupKit;
  const std::string name = ItemKit::Name(item);
  auto* row = AddIcon(panel, "row" + name, "Sprites/UI/panel_dark", {0, y}, {kRowWidth, 118});
  row->preserveAspect = false;
  AddIcon(row, "img" + name, ItemKit::IconPath(item), {-262, 4}, {92, 92});
  // The stock on a small badge at the icon's corner.
  auto* badge = AddIcon(row, "imgCount" + name, "Sprites/UI/button_orange", {-222, -34}, {62, 42});
  badge->preserveAspect = false;
  eng::ui::Text* count = AddLabel(badge, "txt" + name + "Count", "0", 28, {0, 1}, {56, 40}, kTextLight);
  switch (item) {
    case ItemType::Hammer: txtHammerCount = count; break;
    case ItemType::RocketH: txtRocketHCount = count; break;
    case ItemType::RocketV: txtRocketVCount = count; break;
    case ItemType::Freeze: txtFreezeCount = count; break;
  }
  // Name and description stop short of the buy button; long words shrink instead of touching it.
  auto* label = AddLabel(row, "txtName" + name, eng::Loc().Get(ItemKit::NameTerm(item)), 32, {-102, 16}, {166, 44},
                         kTextLight);
  label->alignment = eng::ui::HAlign::Left;
  label->autoShrink = true;
  auto* desc = AddLabel(row, "txtDesc" + name, eng::Loc().Get("Item_Desc_" + name), 22, {-102, -22}, {166, 36},
                        eng::Color::Hex(0xb8c2ea));
  desc->alignment = eng::ui::HAlign::Left;
  desc->autoShrink = true;

  auto* buy = AddButton(row, "btnBuy" + name + "_" + std::to_string(kSmallPack), "x" + std::to_string(kSmallPack),
                        ButtonStyle::Primary, {88, 0}, {196, 92},
                        ButtonExtras{"", std::to_string(PriceOf(item, kSmallPack)), 34});
  // The label, the price and this listener all use kSmallPack, so what the button shows and what
  // Buy charges cannot drift apart.
  buy->AddListener([this, item] { Buy(item, kSmallPack); });
  auto* ads = AddButton(row, "btn" + name + "Ads", "+1", ButtonStyle::Secondary, {250, 0}, {124, 92},
                        ButtonExtras{"Sprites/Icons/video", "", 32});
  ads->AddListener([this, item] { ItemForVideo(item); });
}

// Adds one twelve-pack button. It goes through the same PriceOf and Buy as the single item, so the
// discount needs no handling here.
void ShopPopup::AddBigPack(eng::Node* group, ItemType item, eng::Vec2 position) {
  using namespace PopupKit;
  const std::string name = ItemKit::Name(item);
  auto* buy = AddButton(group, "btnBuy" + name + "_" + std::to_string(kBigPack), "x" + std::to_string(kBigPack),
                        ButtonStyle::Purple, position, {310, 100},
                        ButtonExtras{ItemKit::IconPath(item), std::to_string(PriceOf(item, kBigPack)), 34});
  buy->AddListener([this, item] { Buy(item, kBigPack); });
}

// Replaces the "0" texts of the layout with the player's numbers. There is no punch, since nothing
// was gained.
void ShopPopup::OnCreated() {
  if (txtCoin) txtCoin->SetText(std::to_string(GameData::Instance()->Coin()));
  for (ItemType item : ItemKit::kAll) ShowStock(item, false);
}

eng::ui::Text* ShopPopup::CountText(ItemType item) const {
  switch (item) {
    case ItemType::Hammer: return txtHammerCount;
    case ItemType::RocketH: return txtRocketHCount;
    case ItemType::RocketV: return txtRocketVCount;
    case ItemType::Freeze: return txtFreezeCount;
  }
  return nullptr;
}

void ShopPopup::ShowStock(ItemType item, bool punch) {
  eng::ui::Text* text = CountText(item);
  // The text is null when the item's row was never built; the stock itself is not affected.
  if (!text) return;
  text->SetText(std::to_string(ItemKit::Get(item)));
  if (!punch) return;
  // A second gain within 0.3 s would otherwise start its punch from a scale the first one had
  // already changed, so the running tween is stopped and the scale reset first.
  eng::tween::KillTweensOf(text);
  text->scale = {1, 1};
  eng::tween::PunchScale(text, {0.3f, 0.3f}, 0.3f, 10, 1.0f);
}

void ShopPopup::Buy(ItemType item, int value) {
  // A quantity of -1 would give a price of -100 for a hammer, pass the balance check and add coins
  // instead of taking them.
  if (value <= 0) return;
  GameData* data = GameData::Instance();
  const int price = PriceOf(item, value);
  if (data->Coin() < price) return;  // too few coins: the button does nothing
  // Payment and goods are booked in the same call, before any animation starts. A balance equal to
  // the price is enough: 100 coins buy one hammer and leave 0.
  data->AddCoin(-price);
  ItemKit::Add(item, value);
  ShowStock(item, true);
  // The text counts from the number on screen to the new balance, so it only follows the data and
  // never feeds back into it.
  if (txtCoin) LumAnimation::Instance()->AnimateFromShown(txtCoin, data->Coin(), 0.2f);
  // The event name ends in the quantity, which keeps single items and twelve-packs apart in the
  // statistics.
  Analytics::LogEvent(std::string("Coin_") + ItemKit::Name(item) + "_" + std::to_string(value));
}

void ShopPopup::ShowBusyForOneSecond() {
  // The timer belongs to the indicator, so it runs out even when the shop closes meanwhile.
  Indicator* indicator = Indicator::Instance();
  indicator->Show(true);
  // The lambda captures nothing and fetches the indicator again when it runs. It hides the
  // indicator after one second whatever the video is doing by then.
  indicator->Invoke(1.0f, [] { Indicator::Instance()->Hide(); });
}

void ShopPopup::ItemForVideo(ItemType item) {
  ShowBusyForOneSecond();
  // The callback may run after the popup has been destroyed. The NodeRef lets it find that out,
  // where a captured this would dangle.
  eng::NodeRef<ShopPopup> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self, item] {
        // The item is the player's even if the shop is gone by now.
        ItemKit::Add(item, 1);
        if (ShopPopup* shop = self.Get()) shop->ShowStock(item, true);
        Analytics::LogEvent(std::string("Reward_") + ItemKit::Name(item));
      },
      [] { Indicator::Instance()->Hide(); }, Placement(item));
}

void ShopPopup::OnClickRewardCoin() {
  ShowBusyForOneSecond();
  eng::NodeRef<ShopPopup> self(this);
  AdsManager::Instance()->ShowRewardVideo(
      [self] {
        GameData* data = GameData::Instance();
        // The coins are added before the shop is looked up, so a shop closed in the meantime
        // changes only what is shown, not what is paid.
        data->AddCoin(kRewardCoin);
        Analytics::LogEvent("Reward_ShopCoin");
        ShopPopup* shop = self.Get();
        if (!shop) return;
        if (shop->txtCoin) {
          // The count-up waits one second, as does the sound below, so that the coins of the burst
          // are on their way first.
          LumAnimation::Instance()->AnimateFromShown(shop->txtCoin, data->Coin(), 0.2f, 1.0f);
        }
        if (shop->iconRewardCoin && shop->iconCoin) {
          EffectManager::ShowCoinBurst(shop, shop->iconCoin, shop->iconRewardCoin->WorldPosition(), 10, 0.2f);
        }
        // Runs on the shop's own clock, unlike the indicator's timer, because the sound belongs to
        // the animation shown here.
        shop->Invoke(1.0f, [] { SFXManager::Instance()->PlayEffect("Many Coins"); });
        // No method of this class shows the button again, so another coin video needs a newly
        // built shop.
        if (shop->objRewardAds) shop->objRewardAds->SetActive(false);
      },
      [] { Indicator::Instance()->Hide(); }, "Shop_Coin");
}

void ShopPopup::OnClickMore() {
  for (eng::Node* group : hiddens) group->SetActive(true);
  if (objShowMore) objShowMore->SetActive(false);
}

void ShopPopup::OnClickClose() {
  if (!animator) {
    Close();  // a bare shop without its layout still closes
    return;
  }
  // A second tap or the back key during the close animation would restart it and put off its last
  // frame, the one that closes the popup.
  if (animator->IsPlaying(kCloseState)) return;
  animator->Play(kCloseState);
}
