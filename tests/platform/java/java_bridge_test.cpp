#include <atomic>
#include <latch>
#include <thread>

#include "platform/java/java_proxy.h"
#include "support/java_test.h"

namespace Ovra {
namespace {

using namespace ::testing;
using namespace std::string_literals;

class JavaBridge : public Testing::JavaTest {
 protected:
  JavaBridge() : JavaTest(TEST_JAR) {}

  static JavaObject WeakReferenceTo(const JavaObject& object) {
    return JavaClass("java.lang.ref.WeakReference").New({object});
  }

  const JavaClass probe{"probe.Probe"};
};

class Listener final : public JavaProxy {
 public:
  using Answer = std::function<JavaObject(std::string_view, const JavaArguments&)>;

  explicit Listener(Answer answer = nullptr) : JavaProxy("probe.Probe$Listener"), _answer(std::move(answer)) {}

  JavaObject Invoke(std::string_view methodName, const JavaArguments& args) override {
    ++calls;
    return _answer ? _answer(methodName, args) : JavaObject();
  }

  std::atomic<int> calls = 0;

 private:
  const Answer _answer;
};

TEST_F(JavaBridge, CallsTheMostSpecificOverload) {
  const std::pair<JavaValue, const char*> cases[] = {
      {7, "int 7"},
      {6.0f, "float 6.0"},
      {true, "boolean true"},
      {std::int64_t{1} << 40, "Number 1099511627776"},
      {0.5, "Number 0.5"},
      {"text", "String text"},
      {JavaClass("java.lang.StringBuilder").New({"built"}), "CharSequence built"},
      {JavaClass("java.util.ArrayList").New(), "Object []"},
  };
  for (const auto& [argument, picked] : cases) EXPECT_EQ(probe.CallStatic<std::string>("pick", {argument}), picked);
}

TEST_F(JavaBridge, ValuesCrossUnharmed) {
  const std::string text = "a\0你好😀"s;
  EXPECT_EQ(probe.CallStatic<std::int32_t>("codePoints", {text}), 5);
  EXPECT_EQ(probe.CallStatic<std::string>("same", {text}), text);
  EXPECT_EQ(probe.CallStatic<std::string>("same", {"\xFF"}), "\uFFFD");
  EXPECT_EQ(probe.CallStatic<std::string>("same", {JavaValue()}), "");
  EXPECT_FALSE(probe.CallStatic<JavaObject>("same", {JavaObject()}));
  EXPECT_EQ(probe.GetStatic<std::string>("GREETING"), "你好 😀");

  const JavaObject number = JavaClass("java.math.BigDecimal").New({"-2.5"});
  for (const char* getter : {"byteValue", "shortValue", "intValue"}) EXPECT_EQ(number.Call<std::int32_t>(getter), -2);
  EXPECT_EQ(number.Call<std::int64_t>("longValue"), -2);
  EXPECT_EQ(number.Call<float>("floatValue"), -2.5f);
  EXPECT_EQ(number.Call<double>("doubleValue"), -2.5);
  EXPECT_TRUE(number.Call<bool>("equals", {number}));
}

TEST_F(JavaBridge, FailuresBecomeErrorsAndLeaveJavaUsable) {
  EXPECT_ERROR(probe.CallStatic("fail", {"坏了 💥"}), JavaError, "坏了 💥");
  EXPECT_ERROR(probe.CallStatic("fail", {JavaValue()}), JavaError, "java.lang.IllegalStateException");
  EXPECT_ERROR(probe.CallStatic("failBeyondDescription"), JavaError, "Unknown Java exception.");
  EXPECT_ERROR(JavaClass("no.Such"), JavaError, "The Java class no.Such cannot be loaded.");
  EXPECT_ERROR(probe.CallStatic("fail", {"secret", 1, JavaValue()}), JavaError,
               "The Java class probe.Probe has no public static fail(java.lang.String, int, null).");
  EXPECT_THROW(probe.CallStatic("codePoints", {1}), JavaError);
  EXPECT_THROW(probe.CallStatic("hashCode"), JavaError);
  EXPECT_THROW(probe.New(), JavaError);
  EXPECT_THROW(probe.GetStatic<std::string>("MISSING"), JavaError);
  EXPECT_THROW(probe.CallStatic<std::string>("same", {1}), JavaError);
  EXPECT_THROW(probe.CallStatic<std::int32_t>("same", {JavaValue()}), JavaError);
  EXPECT_THROW(JavaObject().Call("toString"), NullReferenceError);
  EXPECT_THROW(JavaClass().CallStatic("pick"), NullReferenceError);
  EXPECT_EQ(probe.CallStatic<std::int32_t>("same", {1}), 1);
}

TEST_F(JavaBridge, TheFullTextOfAnErrorHasJavasCausesAndTrace) {
  const auto fullTextOf = [](auto call) {
    try {
      call();
    } catch (const JavaError&) {
      return FullTextOf(std::current_exception());
    }
    return ""s;
  };
  EXPECT_THAT(fullTextOf([] { JavaClass("probe.Probe$Unloadable"); }),
              AllOf(HasSubstr("ExceptionInInitializerError"), HasSubstr("IllegalStateException: no licence"),
                    HasSubstr("at probe.Probe$Unloadable.<clinit>")));
  EXPECT_THAT(fullTextOf([&] { probe.CallStatic("failBecause", {"inner"}); }),
              AllOf(StartsWith("JavaError: outer\n"), HasSubstr("at probe.Probe.failBecause"),
                    HasSubstr("java.lang.Error: inner")));
}

TEST_F(JavaBridge, AnObjectLivesUntilItsLastHandleGoesOnWhicheverThread) {
  JavaObject first = JavaClass("java.lang.StringBuilder").New({"kept"});
  const JavaObject weak = WeakReferenceTo(first);
  JavaObject second = std::exchange(first, {});
  JavaClass("java.lang.System").CallStatic("gc");
  EXPECT_EQ(ToString(weak.Call<JavaObject>("get")), "kept");

  JavaObject javaThread;
  std::thread([&] {
    thread_local const JavaObject heldToTheEnd = std::exchange(second, {});
    EXPECT_EQ(JavaClass("probe.Probe").CallStatic<std::string>("pick", {heldToTheEnd}), "CharSequence kept");
    javaThread = JavaClass("java.lang.Thread").CallStatic<JavaObject>("currentThread");
  }).join();
  EXPECT_FALSE(javaThread.Call<bool>("isAlive"));
  AwaitCollection(weak);
}

TEST_F(JavaBridge, AProxyAnswersOnJavasThreadAndKeepsItsErrorsToItself) {
  const auto listener = std::make_shared<Listener>([](std::string_view name, const JavaArguments& args) {
    if (name == "count") throw IoError(args.empty() ? "no count" : "arguments from nowhere");
    return std::holds_alternative<std::string>(args.at(0)) ? JavaObject() : std::get<JavaObject>(args.at(0));
  });
  const JavaObject proxy = JavaProxy::Expose(listener);
  EXPECT_EQ(probe.CallStatic<std::string>("converse", {proxy}), "[object, null, 0]");
  EXPECT_THAT(log.Lines(), ElementsAre("X IoError: no count"));

  EXPECT_EQ(ToString(proxy), "NativeProxy(probe.Probe$Listener)");
  EXPECT_EQ(proxy.Call<std::int32_t>("hashCode"),
            JavaClass("java.lang.System").CallStatic<std::int32_t>("identityHashCode", {proxy}));
  EXPECT_TRUE(proxy.Call<bool>("equals", {proxy}));
  EXPECT_FALSE(proxy.Call<bool>("equals", {JavaProxy::Expose(listener)}));
  EXPECT_EQ(listener->calls, 3);
}

TEST_F(JavaBridge, AProxyLivesAsLongAsJavaCanReachIt) {
  auto listener = std::make_shared<Listener>();
  const std::weak_ptr watched = listener;
  const JavaObject holder = JavaClass("java.util.ArrayList").New();
  holder.Call("add", {JavaProxy::Expose(std::move(listener))});
  const auto tidyUp = [] {
    JavaClass("java.lang.System").CallStatic("gc");
    JavaProxy::Expose(std::make_shared<Listener>());
  };

  tidyUp();
  holder.Call<JavaObject>("get", {0}).Call("count");
  ASSERT_FALSE(watched.expired());
  EXPECT_EQ(watched.lock()->calls, 1);

  holder.Call("clear");
  tidyUp();
  EXPECT_TRUE(watched.expired());
}

TEST_F(JavaBridge, QuittingWaitsForACallInProgressAndLetsNoOtherIn) {
  std::latch entered(1), joining(1);
  std::atomic<bool> finished = false;
  const auto release = Engine::JoiningThreads().Subscribe([&] { joining.count_down(); });
  const auto listener = std::make_shared<Listener>([&](std::string_view, const JavaArguments&) {
    entered.count_down();
    joining.wait();
    JavaClass("java.lang.System").CallStatic("gc");  // Takes far longer than the rest of quitting.
    finished = true;
    return JavaObject();
  });
  const JavaObject proxy = JavaProxy::Expose(listener);
  const std::jthread caller([&] { proxy.Call("count"); });
  entered.wait();

  Engine::Quit();
  EXPECT_TRUE(finished);
  EXPECT_EQ(probe.CallStatic<std::string>("converse", {proxy}), "[null, null, 0]");
  EXPECT_EQ(listener->calls, 1);
}

}  // namespace
}  // namespace Ovra
