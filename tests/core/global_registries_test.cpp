/*
 * Tests two static registries that connect callers by type alone. GlobalEvent delivers a published
 * message at once to the subscribers of its type; GlobalQuery lets one handler per request type
 * answer. Both must bear being changed from inside a running call, and the text types tried here
 * share one key with std::string.
 */
#include "core/global_event.h"
#include "core/global_query.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Registries = Testing::EngineTest;

struct Ping {
  int value = 0;
};
struct LoudPing : Ping {};

TEST_F(Registries, MessagesGoByDeclaredTypeWithoutReplayUntilAClear) {
  std::vector<int> seen;
  GlobalEvent::Publish(Ping{1});
  const Observable<Ping> pings = GlobalEvent::Receive<Ping>();
  EXPECT_EQ(pings, GlobalEvent::Receive<Ping>());
  // Subscribed first, so Clear() runs before `watcher` gets the 4, and the watcher misses it. The
  // 5 goes to a new stream that `pings` no longer is.
  const Disposable clearer = pings.Subscribe([](const Ping& ping) {
    if (ping.value == 4) GlobalEvent::Clear();
  });
  const Disposable watcher = pings.Subscribe([&](const Ping& ping) { seen.push_back(ping.value); });
  // Deduced as LoudPing, which has no subscriber here; naming Ping below sends the same kind of
  // object to the Ping stream.
  GlobalEvent::Publish(LoudPing{{2}});
  GlobalEvent::Publish<Ping>(LoudPing{{3}});
  GlobalEvent::Publish(Ping{4});
  EXPECT_NE(pings, GlobalEvent::Receive<Ping>());
  GlobalEvent::Publish(Ping{5});
  EXPECT_THAT(seen, ElementsAre(3));
}

TEST_F(Registries, APublishFromASubscriberIsDeliveredInsideItsCallAndFailsThere) {
  struct Hit {
    std::string kind;
  };
  std::vector<std::string> steps;
  const Disposable thorns = GlobalEvent::Receive<Hit>().Subscribe([&](const Hit& hit) {
    if (hit.kind != "sword") return;
    try {
      // Runs the whole inner delivery before returning. `health` throws "dead" out of it, so the
      // catch here gets the error and the outer publish goes on to `health` with the sword.
      GlobalEvent::Publish(Hit{"thorns"});
      steps.emplace_back("thorns published");
    } catch (const IoError& error) {
      steps.push_back(std::string("caught ") + error.what());
    }
  });
  const Disposable health = GlobalEvent::Receive<Hit>().Subscribe([&](const Hit& hit) {
    steps.push_back("hurt by " + hit.kind);
    if (hit.kind == "thorns") throw IoError("dead");
  });
  EXPECT_NO_THROW(GlobalEvent::Publish(Hit{"sword"}));
  EXPECT_THAT(steps, ElementsAre("hurt by thorns", "caught dead", "hurt by sword"));
}

TEST_F(Registries, TextIsOneMessageHoweverItIsSpelled) {
  std::vector<std::string> seen;
  const Disposable watcher =
      GlobalEvent::Receive<std::string>().Subscribe([&](const std::string& text) { seen.push_back(text); });
  const char* pointer = "pointer";
  GlobalEvent::Publish("literal");
  GlobalEvent::Publish(std::string_view("view"));
  GlobalEvent::Publish(pointer);
  GlobalEvent::Publish<const std::string>("constant");
  // A null pointer arrives as empty text.
  GlobalEvent::Publish(static_cast<const char*>(nullptr));
  EXPECT_EQ(GlobalEvent::Receive<std::string_view>(), GlobalEvent::Receive<const char*>());
  EXPECT_THAT(seen, ElementsAre("literal", "view", "pointer", "constant", ""));
}

TEST_F(Registries, TextIsOneRequestHoweverItIsSpelled) {
  GlobalQuery::Register<std::string, int>([](const std::string& name) { return static_cast<int>(name.size()); });
  int hp = 0;
  EXPECT_TRUE(GlobalQuery::TryCall("hero", hp) && hp == 4);
  EXPECT_EQ((GlobalQuery::Call<std::string_view, int>("giant")), 5);
  EXPECT_TRUE(GlobalQuery::HasHandler<const char*>());

  // Same key as std::string, so this replaces the first handler and logs the one warning; "imp"
  // then gives 3 * 2 = 6.
  GlobalQuery::Register<std::string_view, int>([](std::string_view name) { return static_cast<int>(name.size()) * 2; });
  const char* pointer = "imp";
  EXPECT_TRUE(GlobalQuery::TryCall(pointer, hp) && hp == 6);
  EXPECT_TRUE(GlobalQuery::TryCall(static_cast<const char*>(nullptr), hp) && hp == 0);
  // char[4] is the type of a literal such as "imp"; it also names the text handler.
  GlobalQuery::Unregister<char[4]>();
  EXPECT_FALSE(GlobalQuery::HasHandler<std::string>());
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("[GlobalQuery] 重复注册查询: ")));
}

TEST_F(Registries, TheLastHandlerAnswersAndMayUnregisterItself) {
  GlobalQuery::Register<Ping, std::string>([](const Ping&) { return "first"; });
  GlobalQuery::Register<Ping, std::string>([answer = std::string(50, 'x')](const Ping& ping) {
    // Removes the handler while it runs, so the call has to keep it alive until it returns:
    // `answer` is read afterwards, and its 50 characters exceed the usual small-string buffer.
    GlobalQuery::Unregister<Ping>();
    return answer.substr(0, ping.value);
  });
  // The wrong result type yields a default value without running the handler, which would have
  // unregistered itself.
  EXPECT_EQ((GlobalQuery::Call<Ping, int>({})), 0);
  EXPECT_EQ((GlobalQuery::Call<Ping, std::string>({2})), "xx");

  std::string result = "stale";
  // A failed TryCall() also clears the output, so "stale" does not survive.
  EXPECT_FALSE(GlobalQuery::HasHandler<Ping>() || GlobalQuery::TryCall(Ping{}, result));
  EXPECT_EQ(result, "");
  EXPECT_THAT(log.Lines(), ElementsAre("W [GlobalQuery] [GlobalQuery] 重复注册查询: Ping, 旧的将被覆盖",
                                       "E [GlobalQuery] [GlobalQuery] 查询处理器类型不匹配: Ping",
                                       "E [GlobalQuery] [GlobalQuery] 没有模块处理此查询: Ping"));
}

}  // namespace
}  // namespace Assets::AOTScript
