#include "core/singleton.h"

#include <thread>

#include "core/game_log.h"
#include "core/mono_singleton.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Singletons = Testing::EngineTest;

std::string hooks;
bool hooksThrow = false;

void Hook(char name) {
  hooks += name;
  if (hooksThrow) throw IoError("hook");
}

class Radio final : public MonoSingleton<Radio> {
  void OnSingletonAwake() override { Hook('A'); }
  void OnSingletonDestroyed() override { Hook('D'); }
};

class Clock final : public MonoSingleton<Clock> {};

class Plain final : public Singleton<Plain> {
  void OnSingletonInit() override { Hook(&Instance() == this ? 'I' : '?'); }
  void OnSingletonDestroy() override { Hook('D'); }
};

TEST_F(Singletons, ServicesShareOnePersistentRoot) {
  const auto radio = Radio::Instance();
  const auto root = radio->Owner()->GetTransform()->Parent();
  EXPECT_EQ(Radio::Instance(), radio);
  EXPECT_EQ(radio->Name(), "Radio");
  EXPECT_EQ(root->Name(), "[Singletons]");
  EXPECT_TRUE(radio->Owner()->IsPersistent());
  EXPECT_EQ(Clock::Instance()->Owner()->GetTransform()->Parent(), root);
}

TEST_F(Singletons, APlacedComponentIsFoundAndADuplicateIsDestroyed) {
  const auto placed = SceneObject::Create("Placed");
  placed->SetActive(false);
  const auto radio = placed->AddComponent<Radio>();
  EXPECT_EQ(Radio::Instance(), radio);
  placed->SetActive(true);
  EXPECT_EQ(placed->GetTransform()->Parent()->Name(), "[Singletons]");

  Logging::LogSettings::SetCategories(Logging::LogCategory::All);
  const auto duplicate = SceneObject::Create("Twin")->AddComponent<Radio>();
  Step();
  EXPECT_FALSE(duplicate->Owner());
  EXPECT_EQ(Radio::Instance(), radio);
  EXPECT_EQ(hooks, "A");
  EXPECT_THAT(
      log.Lines(),
      ElementsAre("W [MonoSingleton] [MonoSingleton] Duplicate instance of Radio found on 'Twin', destroying it.",
                  "L [MonoSingleton] [MonoSingleton] Radio on 'Twin' destroyed."));
}

TEST_F(Singletons, DestroyInstanceSkipsTheHookThatDestroyingTheObjectRuns) {
  const auto first = Radio::Instance();
  Radio::DestroyInstance();
  EXPECT_FALSE(Radio::HasInstance());
  const auto second = Radio::Instance();  // In the same frame: the doomed one must not be found again.
  Step();
  EXPECT_TRUE(!first && second);
  EXPECT_EQ(hooks, "AA");
  second->Owner()->DestroyNow();
  EXPECT_EQ(hooks, "AAD");
}

TEST_F(Singletons, NoneIsHandedOutInEditModeOrWhileQuitting) {
  ChangeSettings([](HostSettings& settings) { settings.isPlaying = false; });
  EXPECT_FALSE(Radio::Instance());
  EXPECT_THAT(log.Lines(),
              ElementsAre("W [MonoSingleton] [MonoSingleton] Radio has no instance in scene (edit mode)."));

  ChangeSettings([](HostSettings& settings) { settings.isPlaying = true; });
  const auto first = SceneObject::Create();
  Radio::Instance();
  std::optional<std::pair<bool, bool>> whileQuitting;
  const std::stop_callback probe(first->DestroyToken(),
                                 [&] { whileQuitting.emplace(Radio::Instance(), Radio::HasInstance()); });
  Engine::Quit();
  EXPECT_EQ(whileQuitting, std::pair(false, true));
}

TEST_F(Singletons, AHooksErrorReachesTheCallerAndTheInstanceStays) {
  hooksThrow = true;
  EXPECT_THROW(Radio::Instance(), IoError);
  EXPECT_THROW(Plain::Instance(), IoError);
  EXPECT_THROW(Plain::DestroyInstance(), IoError);
  hooksThrow = false;
  Radio::Instance();
  Plain::Instance();
  EXPECT_EQ(hooks, "AID");
}

TEST_F(Singletons, APlainOneIsMadeOnceAmongThreadsAndAnewAfterItsDestruction) {
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { Plain::Instance(); });
  }
  Plain::DestroyInstance();
  Plain::Instance();
  EXPECT_EQ(hooks, "IDI");
}

}  // namespace
}  // namespace Assets::AOTScript
