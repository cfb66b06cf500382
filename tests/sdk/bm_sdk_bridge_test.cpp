#include "sdk/bm_sdk_bridge.h"

#include <cctype>
#include <cmath>
#include <sstream>
#include <thread>

#include "core/log_settings.h"
#include "platform/async/main_thread.h"
#include "platform/base/format.h"
#include "support/java_test.h"

namespace Assets::AOTScript::SDK::Brenmoor {
namespace {

using namespace Ovra;
using namespace ::testing;
using Bridge = BmSdkBridge;
using Lines = std::vector<std::string>;

// Every event of the bridge as a line of text, marked if it did not arrive on the main thread.
class EventRecorder {
 public:
  // Each describe function returns the text after the event's name with its own leading space, so
  // an event without values adds nothing.
  EventRecorder() {
    const auto result = [](const BmSdkResult& it) { return Format(" {} '{}'", it.Code(), it.Message()); };
    const auto nothing = [] { return ""; };
    Record(Bridge::Initialized(), "Initialized", result);
    Record(Bridge::LoginFailed(), "LoginFailed", result);
    Record(Bridge::UploadFinished(), "UploadFinished", result);
    Record(Bridge::LoggedOut(), "LoggedOut", nothing);
    Record(Bridge::GameExitRequested(), "GameExitRequested", nothing);
    Record(Bridge::LoggedIn(), "LoggedIn",
           [](const auto& it) { return Format(" '{}' '{}' '{}'", it.UserId(), it.UserName(), it.Token()); });
    Record(Bridge::UnknownCallback(), "UnknownCallback",
           [](const auto& it) { return Format(" {}({})", it.MethodName(), it.Arguments()); });
    Record(Bridge::PayFinished(), "PayFinished", [](const auto& it) {
      return Format(" {} '{}' order '{}'{}{}", it.Code(), it.Message(), it.CpOrderNumber(), it.PayOrderNumber(),
                    it.IsCancelled() ? " cancelled" : "");
    });
  }

  Lines Take() {
    // The exchange hands over the lines and leaves an empty list within one With, so a line
    // recorded meanwhile is neither lost nor returned twice.
    return _lines.With([](Lines& lines) { return std::exchange(lines, {}); });
  }

 private:
  void Record(auto& event, std::string name, auto describe) {
    // The closure copies `name` and `describe`, which are locals of this call, but holds the
    // recorder by pointer. The recorder must stay where it is while it is subscribed.
    _subscriptions.Add(event.Subscribe([=, this](const auto&... value) {
      // The thread is checked here, at delivery, because Take may run much later and elsewhere.
      const std::string line = name + describe(value...) + (MainThread::IsCurrent() ? "" : " off the main thread");
      _lines.With([&](Lines& lines) { lines.push_back(line); });
    }));
  }

  Synchronized<Lines> _lines;
  // Declared after `_lines` so that it is destroyed first; a handler must not outlive the list it
  // writes to.
  CompositeDisposable _subscriptions;
};

// Matches only the start, because a logged Java error can go on with its trace. Warnings are
// compared whole.
auto LoggedError(std::string_view start) { return StartsWith(Format("E [BmSdk] [BmSdk] {}", start)); }
std::string LoggedWarning(std::string_view text) { return Format("W [BmSdk] [BmSdk] {}", text); }
void Pay(std::string cpOrderNumber) { Bridge::Pay(BmSdkPayOrder{.CpOrderNumber = std::move(cpOrderNumber)}); }

class Sdk : public Testing::JavaTest {
 protected:
  Sdk() : JavaTest(TEST_JAR) {
    SetActivity(JavaClass("standin.StandIn$Activity").New());
    Logging::LogSettings::SetCategories(Logging::LogCategory::All);
  }

  void TearDown() override {
    // A test has to take each line it expects in the log; one left over fails it here.
    EXPECT_THAT(log.Lines(), IsEmpty());
    JavaTest::TearDown();
  }

  // The calls that Java saw since the last time.
  Lines Calls() const {
    const auto text = standIn.CallStatic<std::string>("takeCalls");
    Lines calls;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) calls.push_back(line);
    return calls;
  }

  // The events of the frame that follows the answers that are due.
  Lines Events() {
    // The order matters: `settle` lets the answers reach the bridge, and the step then delivers
    // the events they queued.
    standIn.CallStatic("settle");
    Step();
    return recorder.Take();
  }

  // The next Java call of this name throws with this message; the one after it works again.
  void FailOnce(std::string call, std::string message) const { standIn.CallStatic("failOnce", {call, message}); }
  // The next call of this name gives no result: `init` sends no answer, and a getter leaves
  // nothing to read.
  void SilenceOnce(std::string call) const { standIn.CallStatic("silenceOnce", {call}); }
  JavaObject User() const { return standIn.CallStatic<JavaObject>("user"); }
  JavaObject Listener() const { return standIn.CallStatic<JavaObject>("listener"); }

  void CallBack(std::string name, const JavaArguments& arguments = {}, const JavaObject& listener = {}) const {
    const JavaObject list = JavaClass("java.util.ArrayList").New();
    for (const JavaValue& argument : arguments) list.Call("add", {argument});
    standIn.CallStatic("callBack", {listener ? listener : Listener(), name, list});
  }

  const JavaClass standIn{"standin.StandIn"};
  EventRecorder recorder;
};

// An SDK that has started successfully. The constructor drops the ready event and the `init` call,
// so a test begins with empty records.
class ReadySdk : public Sdk {
 protected:
  ReadySdk() {
    Bridge::Initialize();
    Events();
    Calls();
  }
};

using SdkWithoutJava = Testing::EngineTest;

TEST_F(SdkWithoutJava, FailsPlainly) {
  const std::string reason = "Java is not available: the host has no Java virtual machine.";
  EventRecorder recorder;
  Bridge::Initialize();
  Step();
  EXPECT_THAT(recorder.Take(), ElementsAre(Format("Initialized -1 '{}'", reason)));
  EXPECT_FALSE(Bridge::IsInitialized());
  EXPECT_EQ(Bridge::GetPromoteId(), "");
  // Leaves no line in the log below: without an SDK the switch is passed over quietly.
  Bridge::OpenLog(true);
  Bridge::ConfirmExit();
  // With no Java to kill the process, the exit falls back to asking the engine to quit.
  EXPECT_TRUE(Application::QuitRequested());
  EXPECT_THAT(log.Lines(), ElementsAre(LoggedError("初始化异常：InvalidOperationError: " + reason),
                                       LoggedWarning("读取 SDK 配置 getPromoteId 失败：" + reason),
                                       LoggedWarning("结束进程失败，改走 Application::RequestQuit：" + reason)));
}

TEST_F(Sdk, IgnoresOperationsUntilItIsInitialised) {
  const std::pair<const char*, void (*)()> operations[] = {
      {"Login", Bridge::Login},
      {"Logout", Bridge::Logout},
      {"Pay", [] { Pay("ignored"); }},
      {"ReportRole", [] { Bridge::ReportRole(BmSdkRoleReport{}); }},
      {"OpenUserCenter", Bridge::OpenUserCenter},
      {"ShowAgeTips", Bridge::ShowAgeTips},
      {"HideAgeTips", Bridge::HideAgeTips},
      {"RequestExitGame", Bridge::RequestExitGame},
  };
  for (const auto& [name, operation] : operations) {
    operation();
    EXPECT_THAT(log.Take(), ElementsAre(LoggedWarning(Format("{} 被忽略：SDK 尚未初始化。", name))));
  }
  Bridge::OpenLog(true);
  // The argument is checked before the state: a missing order throws even now and logs no warning,
  // which TearDown would find.
  EXPECT_ERROR(Bridge::Pay(std::nullopt), ArgumentNullError, HasSubstr("'order'"));
  EXPECT_ERROR(Bridge::ReportRole(std::nullopt), ArgumentNullError, HasSubstr("'report'"));
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_THAT(Events(), IsEmpty());

  Bridge::Initialize();
  // No order is open, yet the answer is still raised, with an empty order number.
  CallBack("onPayFinish", {0, ""});
  EXPECT_THAT(Events(), ElementsAre("Initialized 0 'ready'", "PayFinished 0 '' order ''"));
}

TEST_F(Sdk, InitialisesAfterFailuresAndThenOnlyOnce) {
  FailOnce("init", "no licence");
  Bridge::Initialize({.AppSecret = "app-secret"});
  // The Java trace follows on the next lines of the entry, and the secret handed to Initialize
  // must not show up in it.
  EXPECT_THAT(log.Take(), ElementsAre(AllOf(LoggedError("初始化异常：JavaError: no licence\n"),
                                            HasSubstr("java.lang.IllegalStateException"), Not(HasSubstr("secret")))));
  // The silenced `init` leaves this start open, so its answer can be played by hand. Code 7 is not
  // 0, so the bridge stays uninitialised.
  SilenceOnce("init");
  Bridge::Initialize();
  CallBack("onInitFinish", {7, "offline"});
  EXPECT_THAT(Events(), ElementsAre("Initialized -1 'no licence'", "Initialized 7 'offline'"));
  EXPECT_FALSE(Bridge::IsInitialized());
  // Reaches Java although no start has succeeded: Calls shows it between the second and third
  // `init`. Before the first Initialize it does not get there.
  Bridge::OpenLog(true);

  Bridge::Initialize();
  // Settles without a step. The success counts as soon as the callback arrives, while its event
  // waits for the frame, so the next Initialize can answer by itself without a fourth `init`.
  standIn.CallStatic("settle");
  EXPECT_TRUE(Bridge::IsInitialized());
  Bridge::Initialize();
  EXPECT_THAT(recorder.Take(), IsEmpty());
  EXPECT_THAT(Events(), ElementsAre("Initialized 0 'ready'", "Initialized 0 'SDK 已初始化。'"));
  const std::string init = "init(Activity, listener)";
  EXPECT_THAT(Calls(), ElementsAre(init, init, "openLog(Boolean true)", init));
}

TEST_F(ReadySdk, ALateSuccessDoesNotOutlastTheNextStartButAFailureAfterASuccessChangesNothing) {
  Bridge::Reset();
  // Belongs to the start before Reset. It is still raised as an event, but Initialize does not
  // take it for its own success: it calls `init` again and clears the state.
  CallBack("onInitFinish", {0, "late"});
  SilenceOnce("init");
  Bridge::Initialize();
  EXPECT_FALSE(Bridge::IsInitialized());
  CallBack("onInitFinish", {7, "offline"});
  EXPECT_FALSE(Bridge::IsInitialized());
  // From here the bridge is initialised, so the 7 that follows raises its event but does not take
  // the state back, unlike the 7 before.
  CallBack("onInitFinish", {0, "later"});
  CallBack("onInitFinish", {7, "retried"});
  EXPECT_TRUE(Bridge::IsInitialized());
  EXPECT_THAT(Events(), ElementsAre("Initialized 0 'late'", "Initialized 7 'offline'", "Initialized 0 'later'",
                                    "Initialized 7 'retried'"));

  Bridge::Login();
  EXPECT_THAT(Events(), ElementsAre("LoggedIn 'u-1001' '玩家😀' 'secret-token'"));
  // Answered by the bridge itself, which is why Calls below holds a single `init`.
  Bridge::Initialize();
  EXPECT_THAT(Events(), ElementsAre("Initialized 0 'SDK 已初始化。'"));
  EXPECT_THAT(Calls(),
              ElementsAre("init(Activity, listener)", "login()", "getUser_id()", "getUsername()", "getToken()"));
}

TEST_F(ReadySdk, LogsInAndOutAndKnowsTheCurrentUser) {
  Bridge::Login();
  EXPECT_THAT(Events(), ElementsAre("LoggedIn 'u-1001' '玩家😀' 'secret-token'"));
  Bridge::Logout();
  EXPECT_THAT(Events(), ElementsAre("LoggedOut"));
  EXPECT_THAT(Calls(), ElementsAre("login()", "getUser_id()", "getUsername()", "getToken()", "logout()"));

  // The code decides: 1001 makes this a failure although a user came with it, and the earlier
  // login is kept.
  CallBack("onLoginFinish", {1001, User(), "wrong password"});
  // A failed logout has no event of its own; the warning is its one trace.
  CallBack("onLogoutFinish", {3, "busy"});
  EXPECT_THAT(Events(), ElementsAre("LoginFailed 1001 'wrong password'"));
  EXPECT_THAT(log.Take(), ElementsAre(LoggedWarning("登出失败：busy")));
  EXPECT_EQ(Bridge::LastLogin().Token(), "secret-token");

  EXPECT_EQ(Bridge::CurrentUserId(), "u-1001");
  // The second argument now takes the place of the id from the login.
  EXPECT_TRUE(Bridge::SetUserInfo("main", "child", "token"));
  EXPECT_EQ(Bridge::CurrentUserId(), "child");
}

TEST_F(ReadySdk, SendsAnOrderFieldByFieldAndLetsGoOfIt) {
  BmSdkPayOrder order{.ProductId = "p-6",
                      .ProductName = "钻石💎",
                      .PriceYuan = 6,
                      .CpOrderNumber = "A",
                      .UserId = "u",
                      .ServerId = "s",
                      .ServerName = "一区",
                      .RoleId = "r",
                      .RoleName = "hero",
                      .RoleLevel = "9"};
  // The order goes over one setter at a time, with `pay` last. It has no description, so the
  // product name fills the body as well, and '0' is sent for the extra value it does not set.
  Bridge::Pay(order);
  EXPECT_THAT(Calls(),
              ElementsAre("setUser_id('u')", "setProduct_id('p-6')", "setServer_id('s')", "setServer_name('一区')",
                          "setRole_id('r')", "setRole_name('hero')", "setProps_name('钻石💎')", "setBody('钻石💎')",
                          "setCp_order_number('A')", "setPrice(Float 6.0)", "setExtra('0')", "pay(BmSdkOrderInfo)"));
  order.ProductDescription = "sixty gems";
  Bridge::Pay(order);
  EXPECT_THAT(Calls(), Contains("setBody('sixty gems')"));
  // Waits until Java has collected the order object, which cannot happen while the bridge still
  // refers to it. Neither payment has been answered by now, so an open order must not hold on to
  // it.
  AwaitCollection(standIn.CallStatic<JavaObject>("lastBean"));
}

TEST_F(ReadySdk, AResultNamesAnOrderOnlyWhereThereIsNoDoubt) {
  // A capital pays that order. `r` is a result on the SDK's thread, and `u` one that cannot be read. Inside the next
  // `pay`, `i` answers on the calling thread, `o` on the SDK's, and `t` throws; `s` throws before the SDK is reached.
  const std::pair<std::string_view, Lines> cases[] = {
      {"A r r B r", {"A", "", "B"}},
      {"A B r r C r", {"", "", "C"}},
      {"A B r C r", {"", "C"}},  // A is never answered.
      {"A A r", {""}},
      {"A u r B r", {"", "B"}},
      {"A iB r", {"B", "A"}},
      {"A tB sC r", {"B", "C", "A"}},
      {"A tA r", {"A", "A"}},
      {"A iiB r", {"B", "", "A"}},
      {"A itB r", {"B", "", "A"}},
      {"otA", {"A", ""}},
      {"A otB r", {"", "B", ""}},
  };
  // An answer carries no order number, so the bridge has to work out whose it is. In `A B r r C r`
  // two orders are open at the first `r`, so it could mean either and is left unnamed. After such
  // an answer neither A nor B counts any more: the second `r` is unnamed too, and C, then alone,
  // gets its name.
  for (const auto& [script, expected] : cases) {
    Lines named;
    const auto naming = Bridge::PayFinished().Subscribe([&](const auto& it) { named.push_back(it.CpOrderNumber()); });
    for (const char step : script) {
      // The braces make a one-letter string of the capital. A space in the script matches none of
      // these branches.
      if (std::isupper(step)) Pay({step});
      // The code goes over as text: "0" is read as a number, while the other raises no event but
      // still uses up the open order.
      if (step == 'r' || step == 'u') CallBack("onPayFinish", {step == 'r' ? "0" : "unreadable", ""});
      // An answer on the calling thread must belong to the order being paid, so in `A iB r` it is
      // named B and A is left for the `r`. On the SDK's thread it may as well be A's, so `A otB r`
      // starts with an unnamed event.
      if (step == 'i' || step == 'o') standIn.CallStatic("finishInsidePay", {"refused", step == 'i'});
      // A throw is reported for the order being paid, unless that order has had its answer. In `A
      // itB r` the inside answer takes B, the throw is unnamed, and A is still open for the `r`.
      if (step == 't' || step == 's') FailOnce(step == 't' ? "pay" : "setPrice", "broken");
    }
    Events();
    EXPECT_EQ(named, expected) << script;
  }
  // Drops the lines of the throwing and unreadable steps, which TearDown would otherwise reject.
  log.Take();
}

TEST_F(ReadySdk, TellsACancelledPaymentByTheWordsOfItsFailure) {
  FailOnce("setPrice", "Cancelled");
  Pay("A");
  EXPECT_THAT(log.Take(), ElementsAre(LoggedError("支付异常：JavaError: Cancelled")));
  // An order that failed halfway through its setters is let go of as well.
  AwaitCollection(standIn.CallStatic<JavaObject>("lastBean"));
  // With code 0 the words do not matter. With another code, "cancel" in either case or its Chinese
  // counterpart marks the payment as cancelled.
  CallBack("onPayFinish", {0, "do not cancel"});
  CallBack("onPayFinish", {2, "USER CANCEL"});
  CallBack("onPayFinish", {3, "用户取消"});
  CallBack("onPayFinish", {4, "declined"});
  EXPECT_THAT(Events(),
              ElementsAre("PayFinished -1 'Cancelled' order 'A' cancelled", "PayFinished 0 'do not cancel' order ''",
                          "PayFinished 2 'USER CANCEL' order '' cancelled",
                          "PayFinished 3 '用户取消' order '' cancelled", "PayFinished 4 'declined' order ''"));
}

TEST_F(ReadySdk, ReportsARoleWithTheConstantForItsTypeIfThereIsOne) {
  using enum BmSdkRoleReportType;
  const std::pair<BmSdkRoleReportType, std::string> cases[] = {{Create, "RoleCreate"},
                                                               {Login, "RoleLogin"},
                                                               {LevelUp, "RoleLevelUp"},
                                                               {Logout, ""},
                                                               {BmSdkRoleReportType{9}, ""}};
  for (const auto& [type, constant] : cases) {
    Bridge::ReportRole(BmSdkRoleReport{type, "s", "一区", "r", "hero", "9", "1700", "u"});
    Lines expected{"setUser_id('u')",      "setServer_id('s')",  "setServer_name('一区')",   "setRole_id('r')",
                   "setRole_name('hero')", "setRole_level('9')", "setRoleCreateTime('1700')"};
    // Logout and the unknown value 9 have no constant, so this setter is left out for them. The
    // plain number is sent for each type, so Java still learns which one it was.
    if (!constant.empty()) expected.push_back(Format("setBmSdkRoleDataType(BmSdkRoleDataType {})", constant));
    expected.push_back(Format("setType(Integer {})", static_cast<int>(type)));
    expected.push_back("doReportRoleInfo(BmReportUserGameData)");
    EXPECT_EQ(Calls(), expected);
    EXPECT_THAT(Events(), ElementsAre("UploadFinished 0 ''"));
  }
}

TEST_F(ReadySdk, AThrowingSdkIsLoggedOrReachesTheCaller) {
  const std::tuple<const char*, void (*)(), const char*, Lines> guarded[] = {
      {"login", Bridge::Login, "登录异常", {"LoginFailed -1 '坏了'"}},
      {"logout", Bridge::Logout, "登出异常", {}},
      {"doReportRoleInfo", [] { Bridge::ReportRole(BmSdkRoleReport{}); }, "角色上报异常", {"UploadFinished -1 '坏了'"}},
      {"openLog", [] { Bridge::OpenLog(false); }, "切换 SDK 日志异常", {}},
  };
  // These operations keep the Java error from their caller and log it. Login and the role report
  // also raise their result with code -1, so a game waiting for one is not left without an answer.
  for (const auto& [call, operation, heading, events] : guarded) {
    FailOnce(call, "坏了");
    operation();
    EXPECT_EQ(Events(), events);
    EXPECT_THAT(log.Take(), ElementsAre(LoggedError(Format("{}：JavaError: 坏了\n", heading))));
  }

  // These pass the JavaError on instead, so whoever calls them has to be ready for it.
  for (const auto& [call, operation] : {std::pair{"openUserCenter", &Bridge::OpenUserCenter},
                                        {"showAgeTips", &Bridge::ShowAgeTips},
                                        {"hideAgeTips", &Bridge::HideAgeTips},
                                        {"onExitGame", &Bridge::RequestExitGame}}) {
    FailOnce(call, call);
    EXPECT_ERROR(operation(), JavaError, call);
  }
}

TEST_F(Sdk, ReadsTheConfigurationBeforeItIsInitialised) {
  EXPECT_EQ(Bridge::GetPromoteId(), "promoter-7");
  EXPECT_EQ(Bridge::GetBmSdkPackageId(), "package-9");
  // Each step on the way to the value is tried in both ways. One that gives nothing leads quietly
  // to an empty id; one that throws leads to an empty id and a warning. The single line taken at
  // the end covers both reads.
  for (const char* call : {"getInstance", "getBmConfigParamsBean", "getPromoteId"}) {
    SilenceOnce(call);
    EXPECT_EQ(Bridge::GetPromoteId(), "") << call;
    FailOnce(call, "unread");
    EXPECT_EQ(Bridge::GetPromoteId(), "") << call;
    EXPECT_THAT(log.Take(), ElementsAre(LoggedWarning("读取 SDK 配置 getPromoteId 失败：unread")));
  }
}

TEST_F(ReadySdk, ExitsByKillingTheProcessOrElseByQuitting) {
  Bridge::RequestExitGame();
  EXPECT_THAT(Events(), ElementsAre("GameExitRequested"));
  FailOnce("finish", "gone");
  Bridge::ConfirmExit();
  EXPECT_THAT(Calls(), ElementsAre("onExitGame()", "finish()", "myPid()", "killProcess(Integer 4242)"));
  EXPECT_FALSE(Application::QuitRequested());

  // With the kill refused as well, quitting through the engine is the last resort.
  FailOnce("killProcess", "denied");
  Bridge::ConfirmExit();
  EXPECT_TRUE(Application::QuitRequested());
  EXPECT_THAT(log.Take(), ElementsAre(LoggedWarning("结束 Activity 失败：gone"),
                                      LoggedWarning("结束进程失败，改走 Application::RequestQuit：denied")));
}

TEST_F(ReadySdk, MakesWhatItCanOfMissingAndMistypedArguments) {
  const std::tuple<const char*, JavaArguments, const char*> cases[] = {
      {"onPayFinish", {}, "PayFinished -1 '' order ''"},
      {"onPayFinish", {JavaValue(), JavaValue()}, "PayFinished -1 '' order ''"},
      {"onPayFinish", {" -12 ", 34}, "PayFinished -12 '34' order ''"},
      {"onPayFinish", {std::int64_t{5}, User()}, "PayFinished 5 'user' order ''"},
      {"onPayFinish", {6.0, true}, "PayFinished 6 'true' order ''"},
      {"onPayFinish", {JavaClass("java.math.BigInteger").New({"7"}), ""}, "PayFinished 7 '' order ''"},
      {"onLoginFinish", {0, "not a user", ""}, "LoggedIn '' '' ''"},
      {"onLoginFinish", {8}, "LoginFailed 8 ''"},
      {"onNews", {"a", JavaValue(), 3}, "UnknownCallback onNews(a, null, 3)"},
      {"ongameexit", {}, "UnknownCallback ongameexit()"},
  };
  // A missing or null code becomes -1 and a missing message an empty text. Text is trimmed before
  // it is read, so " -12 " gives -12, and a whole double such as 6.0 gives 6. Other values become
  // messages through their text form. Callback names must match exactly, so `ongameexit` is
  // unknown.
  for (const auto& [name, arguments, event] : cases) {
    CallBack(name, arguments);
    EXPECT_THAT(Events(), ElementsAre(event));
  }

  // Fails for the first user, which is shown by a placeholder, and not for the second. The empty
  // text leaves nothing before the first comma.
  FailOnce("toString", "shy");
  CallBack("onNews", {"", User(), User()});
  EXPECT_THAT(Events(), ElementsAre("UnknownCallback onNews(, <java object>, user)"));
}

TEST_F(ReadySdk, AnUnreadableCallbackIsLoggedWithoutItsValuesAndRaisesNothing) {
  // None of these can be read as a 32-bit code: "+-0" has two signs, and 1 << 32 is 4294967296,
  // above the largest int, 2147483647.
  for (const JavaValue& code : JavaArguments{"secret-token", "", "+-0", std::int64_t{1} << 32, NAN, false, User()}) {
    CallBack("onPayFinish", {code, "secret-token"});
    // No frame is needed before this check, because the arguments are read inside the callback and
    // not at delivery.
    EXPECT_THAT(log.Take(),
                ElementsAre(AllOf(LoggedError("处理 Android 回调 onPayFinish 失败："), Not(HasSubstr("secret")))));
  }
  // The token is read after the id and the name. Its failure must drop those too, so no half-read
  // login is kept and the current id stays empty.
  FailOnce("getToken", "expired");
  Bridge::Login();
  EXPECT_THAT(Events(), IsEmpty());
  EXPECT_THAT(log.Take(), ElementsAre(LoggedError("处理 Android 回调 onLoginFinish 失败：JavaError: expired")));
  EXPECT_EQ(Bridge::CurrentUserId(), "");
}

TEST_F(ReadySdk, AnEventReachesThoseSubscribedAtItsDeliveryEvenIfOneFails) {
  // This only queues the event. Both handlers below subscribe before the step that delivers it.
  CallBack("onGameExit");
  const auto failing = Bridge::GameExitRequested().Subscribe([] { throw IoError("handler"); });
  EventRecorder late;
  Step();
  EXPECT_THAT(late.Take(), ElementsAre("GameExitRequested"));
  // The error of the first handler ends in the log and does not keep the event from `late`.
  EXPECT_THAT(log.Take(), ElementsAre("X IoError: handler"));
}

TEST_F(ReadySdk, ResetKeepsSubscribersAndPaymentsAndAnOldListenerStillWorks) {
  Bridge::Login();
  Bridge::SetUserInfo("", "child", "");
  Pay("A");
  Events();
  const JavaObject oldListener = Listener();
  Bridge::Reset();
  EXPECT_FALSE(Bridge::IsInitialized());
  EXPECT_EQ(Bridge::CurrentUserId(), "");

  // This late answer leaves the bridge initialised without an SDK, which must neither crash it nor last.
  CallBack("onInitFinish", {0, "late"});
  // The late success lets this past the state check, so it fails on the missing SDK instead of
  // being ignored with a warning.
  Bridge::Login();
  EXPECT_THAT(log.Take(), ElementsAre(LoggedError("登录异常：NullReferenceError")));
  Bridge::Initialize();
  // Comes through the listener from before Reset and is still matched to A, the one open order.
  CallBack("onPayFinish", {0, "paid"}, oldListener);
  EXPECT_FALSE(Listener().Call<bool>("equals", {oldListener}));
  EXPECT_THAT(Events(), ElementsAre("Initialized 0 'late'", StartsWith("LoginFailed -1"), "Initialized 0 'ready'",
                                    "PayFinished 0 'paid' order 'A'"));
}

TEST_F(ReadySdk, CallbacksRaceWithTheGameAndWithQuitting) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 3; ++i) {
    // Listener and user are captured by value, so each thread holds its own references for as long
    // as it runs.
    threads.emplace_back([listener = Listener(), user = User()](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        listener.Call("onLoginFinish", {0, user, ""});
        listener.Call("onPayFinish", {0, ""});
      }
    });
  }

  Lines ordered, answered;
  const auto paid = Bridge::PayFinished().Subscribe([&](const BmSdkPayResult& result) {
    // Most of the threads' answers find no open order and come unnamed; those are skipped.
    if (!result.CpOrderNumber().empty()) answered.push_back(result.CpOrderNumber());
  });
  for (int i = 0; i < 30; ++i) {
    Pay(ordered.emplace_back(std::to_string(i)));
    Bridge::SetUserInfo("", "", "");
    // A login may or may not have got through yet, so both values are right. Anything else would
    // be a mixed state.
    EXPECT_THAT(Bridge::CurrentUserId(), AnyOf("", "u-1001"));
    // Waits for the answer before the next payment, so there is never more than one open order and
    // its answer can be named. The comparison below then shows that none was lost, repeated or
    // swapped.
    StepUntil([&] { return answered.size() >= ordered.size(); });
  }
  EXPECT_EQ(answered, ordered);

  // The threads are still calling back while the engine quits.
  Engine::Quit();
  CallBack("onGameExit");
  // Destroying a jthread asks it to stop and joins it, so no callback is running when the lines
  // are read.
  threads.clear();
  EXPECT_THAT(recorder.Take(), Each(Not(AnyOf(HasSubstr("off the main thread"), "GameExitRequested"))));
}

}  // namespace
}  // namespace Assets::AOTScript::SDK::Brenmoor
