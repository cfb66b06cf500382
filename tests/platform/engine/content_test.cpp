/*
 * Checks how JSON templates and scenes turn into objects, how an asset store shares overlapping
 * loads, and what the device reports. The template tests write a resource, load it and instantiate
 * it, and components that record what they saw in OnCreate show whether the rest was in place by
 * then. The store tests use in-memory stores and assets whose Decode waits or loads further
 * assets, which forces overlaps and loops. Their static counters are not reset, so each counting
 * asset serves one test.
 */
#include <atomic>
#include <ranges>
#include <thread>

#include "platform/base/crypto.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/device.h"
#include "platform/engine/field_reader.h"
#include "platform/engine/resources.h"
#include "platform/engine/scenes.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;

class Hinge final : public Component {
 public:
  int speed = 1;
  int speedAtCreation = 0;
  Ref<Hinge> partner;
  Ref<TextAsset> manual;

 private:
  void ReadFields(const FieldReader& fields) override {
    fields.Read("speed", speed);
    fields.Read("partner", partner);
    fields.Read("manual", manual);
  }
  // Reads through the partner where there is one, so a recorded 7 proves that the reference was
  // set and the partner's fields were read before this ran.
  void OnCreate() override { speedAtCreation = partner ? partner->speed : speed; }
};

// Reads no fields, so a "found" in a template is one that nobody asks for. Its search succeeds
// only if the later object already exists when OnCreate runs.
struct Seeker final : Component {
  void OnCreate() override { found = SceneObject::Find("Last"); }
  Ref<SceneObject> found;
};

const ComponentTypes<Hinge, Seeker> componentTypes;

class Content : public EngineTest {
 protected:
  // Overwrites the same file on each call. A root without a name takes the file's, hence the
  // 'Door' in the names and messages below.
  Ref<ObjectTemplate> Template(std::string_view json) {
    PutResource("Door.json", json);
    return Resources::Load<ObjectTemplate>("Door");
  }
};

TEST_F(Content, ATemplateIsCompleteBeforeItsFirstStep) {
  PutResource("Manual.txt", "Push.");
  const auto door = Template(R"({
    "layer": 5, "position": [1, 2, 3],
    "components": [{"type": "Hinge", "partner": "Frame/Top", "manual": "Manual"}],
    "children": [{"name": "Frame", "active": false, "children": [
      {"name": "Top", "position": [0, 1, 0], "components": [{"type": "Hinge", "speed": 7, "enabled": false}]}]}]})")
                        ->Instantiate();
  const auto hinge = door->GetComponent<Hinge>();
  EXPECT_EQ(door->Name(), "Door");
  EXPECT_EQ(door->Layer(), 5);
  EXPECT_EQ(hinge->speedAtCreation, 7);
  EXPECT_EQ(hinge->manual->Text(), "Push.");
  EXPECT_EQ(hinge->manual, Resources::Load<TextAsset>("Manual"));
  EXPECT_FALSE(hinge->partner->Enabled());
  // Frame is inactive, so the partner has not had its OnCreate, though its fields are already
  // readable.
  EXPECT_EQ(hinge->partner->speedAtCreation, 0);
  // Adds the positions from the root down: (1, 2, 3) + (0, 0, 0) + (0, 1, 0).
  EXPECT_EQ(hinge->partner->Owner()->GetTransform()->Position(), (Vector3{1, 3, 3}));
}

TEST_F(Content, ABadTemplateNamesTheFileAndTheProblemAndLeavesNothing) {
  std::string nested;
  // Levels that are opened and not closed: the depth has to be refused with an error of its own,
  // not by running out of stack.
  for (int i = 0; i < 50'000; ++i) nested += R"({"children":[)";
  const std::pair<std::string, std::string> cases[] = {
      {"{", "Invalid JSON"},
      {nested, "nested"},
      {R"({"children": [{"position": [1]}]})", "children: 0: position: expected an array of 3"},
      {R"({"layer": 32})", "from 0 to 31"},
      {R"({"components": [7]})", "no component type ''"},
      {R"({"children": [{"name": "A", "components": [{"type": "Nope"}]}]})", "'A': no component type 'Nope'"},
      {R"({"components": [{"type": "Hinge", "speed": "x"}]})", "Hinge of 'Door': speed: expected an integer"},
      {R"({"components": [{"type": "Hinge", "partner": "B"}]})", "partner: there is no Hinge at 'B'"},
      {R"({"components": [{"type": "Hinge", "manual": "../Resources/Door"}]})", "there is no TextAsset"}};
  for (const auto& [json, problem] : cases) {
    EXPECT_ERROR(Template(json)->Instantiate(), InvalidDataError, AllOf(HasSubstr("'Door'"), HasSubstr(problem)));
  }
  EXPECT_THAT(Transform::Roots(), IsEmpty());
  EXPECT_FALSE(Resources::Load<ObjectTemplate>("Missing"));
}

TEST_F(Content, ADevelopmentBuildWarnsOnceOfEachFieldThatNoComponentAsksFor) {
#ifndef OVRA_DEVELOPMENT_BUILD
  GTEST_SKIP() << "Only a development build warns.";
#endif
  const auto door = Template(R"({"components": [{"type": "Hinge", "sped": 2, "enabled": true, "speed": 3}],
    "children": [{"name": "Knob", "components": [{"type": "Seeker", "found": "Last"}]}]})");
  door->Instantiate();
  // The second copy must add no lines. Nor may "enabled" be warned of, although Hinge does not
  // read it itself.
  door->Instantiate();
  EXPECT_THAT(log.Take(), ElementsAre(HasSubstr("Hinge of 'Door' reads no field 'sped'."),
                                      HasSubstr("Seeker of 'Knob' reads no field 'found'.")));
}

TEST_F(Content, ASingleSceneReplacesAllButThePersistent) {
  const auto passing = SceneObject::Create();
  const auto kept = SceneObject::Create();
  const auto detached = SceneObject::Create();
  kept->MakePersistent();
  detached->GetTransform()->SetParent(kept->GetTransform());
  // Having been below `kept` is enough: the object stays persistent after it leaves, and so
  // survives the single load.
  detached->GetTransform()->SetParent(nullptr);

  // Fails for want of a type, and `passing` must outlive it: a load that fails replaces nothing.
  EXPECT_THROW(Scenes::Load(*Template(R"({"components": [{}]})")), InvalidDataError);
  Scenes::Load(*Template(R"({"name": "Extra", "children": [{"name": "A"}]})"), LoadSceneMode::Additive);
  EXPECT_TRUE(passing && SceneObject::Find("A"));
  EXPECT_EQ(Scenes::ActiveName(), "");

  Scenes::Load(*Template(R"({"name": "Town", "children": [{"name": "B", "components": [{"type": "Hinge"}]}]})"));
  EXPECT_FALSE(passing || SceneObject::Find("A"));
  EXPECT_TRUE(kept && detached);
  EXPECT_EQ(Scenes::ActiveName(), "Town");
  EXPECT_FALSE(SceneObject::Find("B")->GetTransform()->Parent());
  EXPECT_EQ(SceneObject::Find("B")->GetComponent<Hinge>()->speedAtCreation, 1);
}

TEST_F(Content, ASceneIsCompleteBeforeItsFirstStep) {
  // Seeker comes before the object it looks for, so creating and starting one object at a time
  // would leave `found` empty.
  Scenes::Load(*Template(R"({"children": [{"components": [{"type": "Seeker"}]}, {"name": "Last"}]})"));
  EXPECT_TRUE(SceneObject::FindComponents<Seeker>().at(0)->found);
}

// Counts its decodes. The first waits until every load has asked for it, so that all of them overlap it.
struct Slow final : Object {
  static Ref<Slow> Decode(const AssetFile&) {
    // The atomic increment lets exactly one decode be first; a surplus one would not wait, and
    // would show in the count.
    const bool first = ++decodes == 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (first && asked < loads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return MakeObject<Slow>();
  }

  static constexpr int loads = 20;
  static inline std::atomic<int> decodes = 0;
  static inline std::atomic<int> asked = 0;
};

TEST(AssetStore, DecodesAnAssetOnceForLoadsThatOverlap) {
  struct OneFile final : AssetStore {
    std::optional<SharedBytes> Read(std::string_view) override { return SharedBytes(); }
    AssetStore& StoreOf(std::string_view /*location*/) override {
      // Counts loads as they ask for their store, which is what the first decode waits on: it goes
      // on at 20.
      ++Slow::asked;
      return *this;
    }
  };
  const auto store = std::make_shared<OneFile>();
  std::vector<Ref<Slow>> loaded(Slow::loads);
  {
    std::vector<std::jthread> loads;
    // Each thread writes its own element, and the block's end joins them before the results are
    // read.
    for (Ref<Slow>& asset : loaded) loads.emplace_back([&] { asset = store->Load<Slow>("a"); });
  }
  EXPECT_EQ(Slow::decodes, 1);
  EXPECT_THAT(loaded, Each(Eq(loaded.front())));
}

// Files by location, in memory.
struct Files final : AssetStore {
  explicit Files(std::map<std::string, std::string, std::less<>> texts) : texts(std::move(texts)) {}
  std::optional<SharedBytes> Read(std::string_view location) override {
    const auto text = texts.find(location);
    if (text == texts.end()) return std::nullopt;
    return SharedBytes(ToBytes(AsBytes(text->second)));
  }
  std::map<std::string, std::string, std::less<>> texts;
};

// An asset that loads, while it is decoded, each asset whose location its file names, a word each.
struct Named final : Object {
  static Ref<Named> Decode(const AssetFile& file) {
    const auto named = MakeObject<Named>();
    for (const auto word : std::views::split(AsText(file.bytes.View()), ' ')) {
      // Runs inside the decode, on the same thread, which is how a location can come to wait for
      // itself. An empty file has no words and loads nothing.
      named->names.push_back(file.store->Load<Named>(std::string_view(word.begin(), word.end())));
    }
    return named;
  }
  std::vector<Ref<Named>> names;
};

// The message of the InvalidDataError that `work` throws.
std::string InvalidDataOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const InvalidDataError& error) {
    return error.what();
  }
  return "none";
}

// Catches whatever is thrown, since an exception that left a thread's function would end the
// process. Null if nothing was thrown.
std::exception_ptr FailureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// An asset that, while it is decoded, waits for a second decode to begin and then loads what its file names.
struct Meeting final : Object {
  static Ref<Meeting> Decode(const AssetFile& file) {
    // Neither decode asks for the other's location until both have begun, so neither can simply
    // finish first.
    ++begun;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (begun < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    file.store->Load<Meeting>(AsText(file.bytes.View()));
    return MakeObject<Meeting>();
  }
  static inline std::atomic<int> begun = 0;
};

TEST(AssetStore, FailsALoadThatWouldWaitForItselfAndNamesTheLoop) {
  struct Case {
    std::map<std::string, std::string, std::less<>> files;
    const char* loop;  // Of what the first file names, or nothing.
  };
  // In the third case b finishes c and then loads d, and d asks for b, which is still being
  // decoded. In the last, d is reached through both b and c without a loop, and must be one
  // object; the missing "gone" is no error.
  for (const auto& [files, loop] : {
           Case{{{"a", "a"}}, "a -> a"},
           {{{"a", "b"}, {"b", "a"}}, "a -> b -> a"},
           {{{"a", "b"}, {"b", "c d"}, {"c", ""}, {"d", "b"}}, "b -> d -> b"},
           {{{"a", "b c"}, {"b", "d"}, {"c", "d"}, {"d", "gone"}}, nullptr},
       }) {
    SCOPED_TRACE(files.begin()->second);
    const auto store = std::make_shared<Files>(files);
    if (!loop) {
      const Ref<Named> a = store->Load<Named>("a");
      EXPECT_EQ(a->names.at(0)->names.at(0), a->names.at(1)->names.at(0));
      continue;
    }
    EXPECT_THAT(InvalidDataOf([&] { store->Load<Named>("a"); }), HasSubstr(loop));
    EXPECT_THROW(store->Load<Named>("a"), InvalidDataError);  // It tries again, and nothing is left waiting.
  }
}

TEST(AssetStore, FailsLoadsOnTwoThreadsThatWouldWaitForEachOther) {
  const auto store = std::make_shared<Files>(std::map<std::string, std::string, std::less<>>{{"a", "b"}, {"b", "a"}});
  // Both fail with the error of the decode that found the loop. It is read here, once both threads have let go of it:
  // the thread sanitizer cannot see the count by which the standard library shares one error between threads.
  std::array<std::exception_ptr, 2> errors;
  {
    const std::jthread a([&] { errors[0] = FailureOf([&] { store->Load<Meeting>("a"); }); });
    const std::jthread b([&] { errors[1] = FailureOf([&] { store->Load<Meeting>("b"); }); });
  }
  EXPECT_EQ(Meeting::begun, 2);
  for (const std::exception_ptr& error : errors) {
    // Timing decides which thread closes the loop, so either spelling is right.
    EXPECT_THAT(InvalidDataOf([&] { std::rethrow_exception(error); }), ContainsRegex("(a -> b -> a|b -> a -> b)"));
  }
}

TEST(Device, ReadsRealFacts) {
  const Device& device = Device::Current();
  EXPECT_THAT(device.OperatingSystem(), StartsWith("Linux "));
  EXPECT_THAT(device.UniqueIdentifier(), MatchesRegex("[0-9a-f]{32}"));
  EXPECT_THAT(device.ProcessorType(), MatchesRegex("[[:alnum:]][^\n]*"));
  EXPECT_GT(device.MemoryMb(), 64);

  const std::size_t before = device.ResidentBytes();
  // Random bytes fill the whole 32 MiB, so its pages are in memory; half is asked for, as other
  // memory may be given back meanwhile.
  const Bytes block = RandomBytes(32 << 20);
  EXPECT_GT(device.ResidentBytes(), before + block.size() / 2);
}

}  // namespace
}  // namespace Ovra::Testing
