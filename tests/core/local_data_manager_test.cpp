#include "core/local_data_manager.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <map>

#include "core/global_configuration.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "support/engine_test.h"
#include "support/file_size_limit.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Record = GlobalConfiguration;

class LocalData : public Testing::EngineTest {
 protected:
  LocalDataManager& store = LocalDataManager::Instance();
  const std::filesystem::path folder = DataFolder() / "LocalData/player-unconfigured";
};

TEST_F(LocalData, TheCacheSharesOneObjectAndIsAskedBeforeTheFile) {
  EXPECT_NE(store.Load<Record>("a"), store.Load<Record>("a"));
  Testing::PutFile(folder / "a.json", R"({"ResourcesVersion": 7, "other": 1})");
  const auto record = store.Load<Record>("a");
  EXPECT_EQ(record->ResourcesVersion, 7);
  EXPECT_EQ(record->language, "zh-CN");

  store.Save("a", Record{.ResourcesVersion = 8}, false);
  EXPECT_EQ(store.Load<Record>("a"), record);
  EXPECT_EQ(store.Load<int>("a", 5), 5);
  EXPECT_EQ(store.Load<Record>("a", nullptr, false)->ResourcesVersion, 8);
  store.ClearCache();
  EXPECT_EQ(store.Load<Record>("a")->ResourcesVersion, 8);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(LocalData, AStoredZeroFalseOrNullLoadsAsTheDefault) {
  const auto fallback = std::make_shared<Record>();
  store.Save("zero", 0, false);
  store.Save("false", false);
  store.Save("null", std::shared_ptr<Record>(), false);
  store.Save("no text", static_cast<const char*>(nullptr));
  EXPECT_EQ(store.Load<std::string>("no text", "guest", false), "") << "A null text is the empty text.";
  EXPECT_EQ(store.Load<int>("zero", 5), 5);
  EXPECT_TRUE(store.Load<bool>("false", true));
  EXPECT_EQ(store.Load<Record>("null", fallback), fallback);
}

TEST_F(LocalData, AWholeNumberLoadsIntoAnIntegerHoweverItIsWritten) {
  for (const char* number : {"101.0", "1.01e2"}) {
    Testing::PutFile(folder / "GlobalConfiguration.json",
                     Format(R"({{"UserID": "Ann", "ResourcesVersion": {}}})", number));
    const auto record = store.Load<Record>(Record::Key, nullptr, false);
    EXPECT_EQ(record->ResourcesVersion, 101) << number;
    EXPECT_EQ(record->UserID, "Ann") << number;
  }
  store.Save("volume", 5.0F);
  EXPECT_EQ(ReadTextFile(folder / "volume.json"), "5.0");
  EXPECT_EQ(store.Load<int>("volume", 0, false), 5);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(LocalData, AnEmptiedTextStaysEmpty) {
  store.Save("name", "", false);
  EXPECT_EQ(store.Load<std::string>("name", "guest"), "");
  EXPECT_EQ(store.Load<std::string>("missing", "guest"), "guest");
}

TEST_F(LocalData, WhatIsSavedLoadsBackWhateverItWasHandedOverAs) {
  struct Extended : Record {};
  char buffer[8] = "Ann";
  store.Save("view", std::string_view("Ann"));
  store.Save("buffer", buffer);
  store.Save("shared", std::make_shared<std::string>("Ann"));
  store.Save("constant", std::make_shared<const Record>(Record{.UserID = "Ann"}));
  store.Save("derived", Extended{{.UserID = "Ann"}});
  for (const bool cached : {true, false}) {
    for (const char* key : {"view", "buffer", "shared"})
      EXPECT_EQ(store.Load<std::string>(key, "", cached), "Ann") << key;
    for (const char* key : {"constant", "derived"})
      EXPECT_EQ(store.Load<Record>(key, {}, cached)->UserID, "Ann") << key;
  }

  const std::shared_ptr<const Record> loaded = store.Load<Record>("constant");
  store.Save("constant", loaded);
  EXPECT_EQ(store.Load<Record>("constant"), loaded);
}

TEST_F(LocalData, ARecordThatIsTooDeepToLoadIsNotSaved) {
  Json deepest = 1;
  for (int i = 0; i < MaxJsonDepth; ++i) deepest = Json::array({deepest});
  store.Save("a", deepest);
  store.Save("a", Json::array({deepest}));
  EXPECT_EQ(*store.Load<Json>("a", nullptr, false), deepest);
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("Save failed: a, error: The JSON is nested")));
}

TEST_F(LocalData, ADamagedRecordLoadsAsItsDefaultAndKeepsItsBytes) {
  for (const std::string damaged : {R"({"ResourcesVersion": 7)", R"({"ResourcesVersion": 7, "UserID": []})", "\xFF"}) {
    Testing::PutFile(folder / "a.json", damaged);
    EXPECT_EQ(store.Load<Record>("a")->ResourcesVersion, 100);
    EXPECT_EQ(ReadTextFile(folder / "a.json"), damaged);
    EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [LocalData] [LocalDataManager] Load failed: a, error: ")));
  }
}

TEST_F(LocalData, AFailedSaveLeavesTheOldBytes) {
  ASSERT_TRUE(store.Save("a", Record{.UserID = "old"}));
  const std::string old = ReadTextFile(folder / "a.json");
  {
    const auto full = Testing::LimitFileSize(16);
    EXPECT_FALSE(store.Save("a", Record{.UserID = "new"}));
  }
  EXPECT_EQ(ReadTextFile(folder / "a.json"), old);
  EXPECT_EQ(store.Load<Record>("a")->UserID, "old");
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("Save failed: a, error: ")));
}

struct Friends {
  std::map<std::string, int> scores;
  std::string motto;
  void Fields(auto&& field) { field("scores", scores), field("motto", motto); }
};

// As an older server sends names, in GBK, and as a motto was typed in Latin-1.
TEST_F(LocalData, TextThatIsNotUtf8IsNotSavedAndTheSaveSaysWhichValueItWas) {
  ASSERT_TRUE(store.Save("friends", Friends{.scores = {{"Ann", 1}}, .motto = "café"}));
  const std::string old = ReadTextFile(folder / "friends.json");

  const auto gbk =
      std::make_shared<Friends>(Friends{.scores = {{"Ann", 1}, {"\xD5\xC5\xC8\xFD", 2}, {"\xC0\xEE\xCB\xC4", 3}}});
  EXPECT_FALSE(store.Save("friends", gbk));
  EXPECT_FALSE(store.Save("friends", Friends{.motto = "caf\xE9"}));
  EXPECT_EQ(ReadTextFile(folder / "friends.json"), old);
  EXPECT_NE(store.Load<Friends>("friends"), gbk);
  EXPECT_EQ(store.Load<Friends>("friends")->motto, "café");
  EXPECT_THAT(log.Lines(),
              ElementsAre(EndsWith(R"(Save failed: friends, error: scores: \xC0\xEE\xCB\xC4: the name is not UTF-8)"),
                          EndsWith("Save failed: friends, error: motto: the text is not UTF-8")));
}

TEST_F(LocalData, AKeyCannotLeadOutOfTheFolder) {
  const auto outside = folder.parent_path() / "outside.json";
  Testing::PutFile(outside, "1");
  for (const std::string& key : {std::string("../outside"), (folder.parent_path() / "outside").string()}) {
    store.Save(key, 2);
    EXPECT_EQ(store.Load<int>(key), 0);
    EXPECT_FALSE(store.HasData(key));
    store.Delete(key);
    EXPECT_THAT(log.Take(),
                ElementsAre(HasSubstr("Save failed: "), HasSubstr("Load failed: "), HasSubstr("Delete failed: ")));
  }
  EXPECT_EQ(ReadTextFile(outside), "1");
}

TEST_F(LocalData, AKeyIsStoredIfItsFileNameFitsTheFolder) {
  std::string bag;
  while (bag.size() < 240) bag += "背包";
  for (const std::string& key : {bag, std::string(250, 'k')}) {
    store.Save(key, 1);
    EXPECT_EQ(store.Load<int>(key, 0, false), 1);
  }
  store.Save(std::string(251, 'k'), 1);
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("File name too long")));
}

// Clients of one device on one folder, each a process, whose store does not exist yet.
class LocalDataProcesses : public Testing::EngineTest {
 protected:
  const std::filesystem::path folder = DataFolder() / "LocalData/player-unconfigured";

  // Runs `work` in a process of its own, which ends with the status that `work` returns.
  static pid_t Start(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child == 0) _exit(work());
    return child;
  }

  static int StatusOf(pid_t child) {
    int status = -1;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(LocalDataProcesses, AStartRemovesTheDraftsOfKilledSavesAndNoneInProgress) {
  const auto killed = folder / "a.json.0badf00d.draft";
  Testing::PutFile(killed, R"({"ResourcesVersion": 1)");
  AtomicFileWriter inProgress(folder / "b.json");  // To the processes below, a save of another process.
  inProgress.Write(AsBytes("2"));

  // Four processes save one key again and again while twenty others start.
  std::array<int, 2> saving{};
  std::array<int, 2> stop{};
  ASSERT_EQ(pipe(saving.data()), 0);
  ASSERT_EQ(pipe(stop.data()), 0);
  std::vector<pid_t> savers;
  for (int i = 0; i < 4; ++i) {
    savers.push_back(Start([&] {
      close(stop[1]);
      auto& store = LocalDataManager::Instance();
      pollfd stopped{.fd = stop[0], .events = POLLIN};
      for (int saves = 1; poll(&stopped, 1, 0) == 0; ++saves) {
        if (!store.Save("shared", saves)) return 1;
        if (saves == 10) (void)::write(saving[1], "!", 1);
      }
      return 0;
    }));
  }
  close(saving[1]);  // So that the wait below ends if they all die.
  close(stop[0]);
  for (int i = 0; i < 4; ++i) {
    char ready = 0;
    ASSERT_EQ(::read(saving[0], &ready, 1), 1) << "A process has not begun to save.";
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(StatusOf(Start([] { return (void)LocalDataManager::Instance(), 0; })), 0);
  }
  close(stop[1]);
  for (const pid_t saver : savers) EXPECT_EQ(StatusOf(saver), 0) << "A save failed.";

  EXPECT_FALSE(std::filesystem::exists(killed));
  inProgress.Commit();
  EXPECT_EQ(LocalDataManager::Instance().Load<int>("b"), 2);
  EXPECT_GT(LocalDataManager::Instance().Load<int>("shared"), 10);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << "A draft is left.";
}

TEST_F(LocalData, ListsDeletesAndClears) {
  for (const char* key : {"a", "b.c", "d", "", ".e"}) store.Save(key, 1);
  Testing::PutFile(folder / "notes.txt", "");
  store.Delete("d");
  EXPECT_THAT(store.GetAllKeys(), UnorderedElementsAre("a", "b.c", "", ".e"));
  EXPECT_EQ(store.Load<int>("d"), 0);
  store.ClearAll();
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(store.Load<int>("a"), 0);
}

}  // namespace
}  // namespace Assets::AOTScript
