/*
 * Checks the life of LumSingleton services and then the registries built on them. A service may be
 * created on demand, built from a registered template or placed in a scene; in each case it has to
 * end up under the persistent root, with its set-up run once and extra copies removed. The
 * registry tests cover TemplatePool slots and lists, and the SpritePool lookups with and without
 * their template. Engine nodes and singleton slots are separate state, so the fixture resets both
 * around each test.
 */
#include "shell/LumSingleton.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "shell/BlockPalette.h"
#include "shell/ShellCoreTemplates.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"
#include "tests/support/LogLines.h"

namespace {

// A service that counts how often its set-up ran.
class CounterService : public LumSingleton<CounterService> {
 public:
  // Stays 0 on a copy that was turned away, and must never pass 1 on the real service.
  int setups = 0;
  int value = 0;

 protected:
  void OnServiceCreated() override { ++setups; }
};

// A service whose prepared template carries designer data on a child.
class PreparedService : public LumSingleton<PreparedService> {
 public:
  int setups = 0;
  // Set only by the template's factory, so 5 means the prepared object was used and 0 means a bare
  // one.
  int configured = 0;

 protected:
  void OnServiceCreated() override { ++setups; }
};

class LumSingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Engine::Reset();
    eng::logsink::Clear();
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    // Slots are static and would otherwise carry over into the next test.
    LumSingletonSlots::ClearAll();
  }
  static void Frame() { eng::Engine::Get().Frame(1.0f / 60); }
};

TEST_F(LumSingletonTest, InstanceIsCreatedOnceUnderThePersistentRoot) {
  EXPECT_FALSE(CounterService::HasInstance());
  CounterService* a = CounterService::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CounterService::Instance(), a);
  EXPECT_EQ(a->Name(), "CounterService");
  EXPECT_EQ(a->Root(), eng::Engine::Get().PersistentRoot());
  EXPECT_EQ(a->setups, 1);
  // Touch on an existing service must not add another node; the child count below would show it.
  CounterService::Touch();
  EXPECT_EQ(eng::Engine::Get().PersistentRoot()->ChildCount(), 1u);
}

TEST_F(LumSingletonTest, ASecondCopyDestroysItselfAndTheFirstStays) {
  CounterService* first = CounterService::Instance();
  // The scene root is already live, so the copy notices the first instance during Add itself and
  // is marked destroyed before Add returns.
  auto* copy = eng::Engine::Get().SceneRoot()->Add<CounterService>();
  EXPECT_TRUE(copy->IsDestroyed());
  EXPECT_EQ(copy->setups, 0);
  EXPECT_EQ(CounterService::Instance(), first);
  // The node is only marked so far and its memory goes at the end of the frame. The reference
  // turns empty then, whereas the raw pointer must not be used after Frame.
  eng::NodeRef<CounterService> copyRef(copy);
  Frame();
  EXPECT_FALSE(copyRef);
  EXPECT_EQ(CounterService::Instance(), first);
  EXPECT_EQ(first->setups, 1);
}

TEST_F(LumSingletonTest, ServicePlacedInASceneSurvivesSceneChangesWithoutItsSceneObject) {
  eng::Engine& e = eng::Engine::Get();
  // The service sits in the middle of a scene object built before it comes alive; its siblings
  // must all come alive too, and only the service survives the change.
  e.RegisterScene("A", [](eng::Node* root) {
    auto panel = std::make_unique<eng::Node>("Panel");
    panel->Add<eng::Node>("Before");
    // The panel is not attached yet, so the value is set before the service comes alive and must
    // survive its move to the persistent root.
    panel->Add<CounterService>()->value = 7;
    panel->Add<eng::Node>("After");
    root->AddChild(std::move(panel));
  });
  e.RegisterScene("B", [](eng::Node* root) { root->Add<eng::Node>("Other"); });
  ASSERT_TRUE(e.LoadSceneNow("A"));
  ASSERT_TRUE(CounterService::HasInstance());
  CounterService* service = CounterService::Instance();
  EXPECT_EQ(service->value, 7);
  eng::Node* after = e.SceneRoot()->FindByName("After");
  ASSERT_NE(after, nullptr);
  // Taking the service out of the panel while its children are being brought to life could skip
  // the next sibling, so "After" is the one to check.
  EXPECT_TRUE(after->IsLive());
  EXPECT_TRUE(after->ActiveInHierarchy());

  Frame();  // the service leaves its scene object at the end of the frame
  EXPECT_EQ(service->Root(), e.PersistentRoot());
  // Taken after the move, to show that the panel stays behind in the scene and later goes with it.
  eng::NodeRef<eng::Node> panel(e.SceneRoot()->FindByName("Panel"));
  ASSERT_TRUE(panel);

  // The asynchronous load takes effect during the next frame, unlike LoadSceneNow.
  e.LoadSceneAsync("B");
  Frame();
  EXPECT_FALSE(panel);  // the scene object is gone
  EXPECT_EQ(CounterService::Instance(), service);
  EXPECT_EQ(service->setups, 1);
  EXPECT_TRUE(service->ActiveInHierarchy());
}

TEST_F(LumSingletonTest, ServiceAtTheSceneTopMovesAtOnce) {
  eng::Engine& e = eng::Engine::Get();
  e.RegisterScene("A", [](eng::Node* root) {
    root->Add<CounterService>();
    root->Add<eng::Node>("Sibling");
  });
  e.RegisterScene("B", [](eng::Node*) {});
  ASSERT_TRUE(e.LoadSceneNow("A"));
  CounterService* service = CounterService::Instance();
  // No frame has run here: a service directly below the scene root moves during the load, while
  // one nested in a panel waits for the end of the frame.
  EXPECT_EQ(service->Root(), e.PersistentRoot());
  ASSERT_TRUE(e.LoadSceneNow("B"));
  EXPECT_EQ(CounterService::Instance(), service);
  EXPECT_EQ(e.SceneRoot()->FindByName("Sibling"), nullptr);
}

TEST_F(LumSingletonTest, TheRegisteredTemplateIsBuiltAndTakes) {
  int built = 0;
  // The template is looked up by the service's class name, so this key must match it exactly.
  ServiceTemplates::Register("PreparedService", [&built] {
    ++built;
    // The service may sit below the top of what the factory returns. It is found inside the holder
    // and still ends up under the persistent root.
    auto holder = std::make_unique<eng::Node>("PreparedServiceHolder");
    holder->Add<eng::Node>("Overlay");
    holder->Add<PreparedService>()->configured = 5;
    return holder;
  });
  PreparedService* s = PreparedService::Instance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(s->configured, 5);
  EXPECT_EQ(s->setups, 1);
  EXPECT_EQ(s->Root(), eng::Engine::Get().PersistentRoot());
  EXPECT_EQ(PreparedService::Instance(), s);
  // The second Instance call returned the stored service without running the factory again.
  EXPECT_EQ(built, 1);
}

TEST_F(LumSingletonTest, ATemplateWithoutTheServiceFallsBackToABareOne) {
  ServiceTemplates::Register("PreparedService", [] { return std::make_unique<eng::Node>("Wrong"); });
  PreparedService* s = PreparedService::Instance();
  ASSERT_NE(s, nullptr);
  // The template's "Wrong" node holds no such service, so a plain one is made, with its default
  // value and a log line; callers still get a non-null pointer.
  EXPECT_EQ(s->configured, 0);
  EXPECT_TRUE(LogHas("Service template PreparedService has no PreparedService"));
}

TEST_F(LumSingletonTest, ClearingTheSlotsForgetsWithoutRunningSetUpTwice) {
  CounterService* s = CounterService::Instance();
  // Only the slots are emptied here; the node itself lives on under the persistent root.
  LumSingletonSlots::ClearAll();
  EXPECT_FALSE(CounterService::HasInstance());
  // The live object is found again rather than a second one made; its set-up does not repeat.
  EXPECT_EQ(CounterService::Instance(), s);
  EXPECT_EQ(s->setups, 1);
}

TEST_F(LumSingletonTest, EngineShutdownLeavesNoStaleInstance) {
  CounterService::Instance();
  eng::Engine::Shutdown();
  // The shutdown alone must empty the slot, since ClearAll has not run yet; a pointer left there
  // would refer to a freed node.
  EXPECT_FALSE(CounterService::HasInstance());
  eng::Engine::Reset();
  CounterService* fresh = CounterService::Instance();
  EXPECT_EQ(fresh->setups, 1);
}

// --- registries ---

class RegistryTest : public LumSingletonTest {};

// Registrations are process-wide and other suites rely on theirs, so these use slots of their own.
TEST_F(RegistryTest, AnEmptyTemplateSlotLogsAndYieldsNull) {
  TemplatePool* pool = TemplatePool::Instance();
  const std::string empty = "TEST_UNREGISTERED_SLOT";
  EXPECT_FALSE(pool->Has(empty));
  EXPECT_EQ(pool->Build(empty), nullptr);
  EXPECT_EQ(pool->Instantiate(empty, eng::Engine::Get().SceneRoot()), nullptr);
  EXPECT_TRUE(LogHas("no template in slot TEST_UNREGISTERED_SLOT"));
  // A failed Instantiate must leave the parent untouched.
  EXPECT_EQ(eng::Engine::Get().SceneRoot()->ChildCount(), 0u);

  const std::string combos = "TEST_COMBOS";
  TemplatePool::RegisterList(combos,
                             {[] { return std::make_unique<eng::Node>("Combo2"); },
                              [] { return std::make_unique<eng::Node>("Combo3"); }});
  EXPECT_EQ(pool->ListSize(combos), 2u);
  eng::Node* made = pool->InstantiateAt(combos, 1, eng::Engine::Get().SceneRoot());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), "Combo3");
  eng::logsink::Clear();
  // The list has two entries, so index 2 is the first one past the end; it gives null and logs the
  // slot with the index.
  EXPECT_EQ(pool->InstantiateAt(combos, 2, eng::Engine::Get().SceneRoot()), nullptr);
  EXPECT_TRUE(LogHas("TEST_COMBOS[2]"));
  TemplatePool::Register(combos, nullptr);  // an empty factory is an empty slot too
  EXPECT_EQ(pool->Build(combos), nullptr);
}

TEST_F(RegistryTest, SpritePoolTemplateFillsEverySlot) {
  RegisterShellCoreTemplates();
  SpritePool* pool = SpritePool::Instance();
  ASSERT_EQ(pool->blocks.size(), 19u);
  ASSERT_EQ(pool->blockColors.size(), 19u);
  EXPECT_EQ(pool->avatars.size(), 30u);
  EXPECT_EQ(pool->levelMarks.size(), 10u);
  EXPECT_EQ(pool->rankerRow.size(), 4u);
  for (const auto& sprite : {pool->blockBlack, pool->soundOn, pool->soundOff, pool->vibeOn, pool->vibeOff,
                             pool->buttonGray, pool->buttonOrange, pool->bingoCoin, pool->bingoHammer,
                             pool->bingoRocketH, pool->bingoRocketV, pool->bingoFreeze, pool->btnPremiumGold}) {
    EXPECT_NE(sprite, nullptr);
  }
  // Blocks are stored by power of two, starting with 2 at index 0. 2048 is 2 to the 11th, so it
  // sits at index 10.
  EXPECT_EQ(pool->blocks[10]->Name(), "Sprites/Blocks/block_2048");
  EXPECT_EQ(pool->avatars[29]->Name(), "Sprites/Avatars/avatar_29");
  EXPECT_EQ(SpritePool::Icon("coin")->Name(), "Sprites/Icons/coin");
}

TEST_F(RegistryTest, BlockLookupsUseTheLogIndexAndTheNearestEntryOutside) {
  RegisterShellCoreTemplates();
  SpritePool* pool = SpritePool::Instance();
  struct Case {
    int number;
    size_t index;
    // True when the number is not a power of two from 2 to 524288, the range the 19 entries cover.
    bool logged;
  };
  // In range the index is the base-2 logarithm minus one: 524288 is 2 to the 19th and gives 18.
  // Others are logged and still get an entry: 3 rounds down to index 0, 1048576 would be 19 and is
  // held at 18, and zero or negative numbers give 0.
  const Case cases[] = {{2, 0, false},  {4, 1, false},       {2048, 10, false}, {524288, 18, false},
                        {1, 0, true},   {0, 0, true},        {-8, 0, true},     {1048576, 18, true},
                        {3, 0, true},   {1 << 30, 18, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    eng::logsink::Clear();
    EXPECT_EQ(pool->BlockSprite(c.number), pool->blocks[c.index]);
    // The colour is compared with the source table, so the sprite and colour lookups must agree on
    // the same index.
    const BlockRgba& rgba = kBlockColors[c.index];
    EXPECT_EQ(pool->BlockColor(c.number), eng::Color(rgba.r, rgba.g, rgba.b, rgba.a));
    EXPECT_EQ(!eng::logsink::All().empty(), c.logged);
  }
  // Avatar numbers are held to 0 to 29 in the same way.
  EXPECT_EQ(pool->AvatarSprite(31), pool->avatars[29]);
  EXPECT_EQ(pool->AvatarSprite(-1), pool->avatars[0]);
}

TEST_F(RegistryTest, SpritePoolWithoutItsTemplateAnswersEmpty) {
  // Built directly, its lists are empty, so the lookups must not clamp to an entry that does not
  // exist; they answer with null or white.
  SpritePool bare;  // what Instance gives when no template is registered
  EXPECT_EQ(bare.BlockSprite(2), nullptr);
  EXPECT_EQ(bare.BlockColor(2), eng::Color::White());
  EXPECT_EQ(bare.AvatarSprite(0), nullptr);
  EXPECT_TRUE(LogHas("SpritePool template is missing"));
}

}  // namespace
