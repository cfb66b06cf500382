#include "net/http.h"

#include <thread>

#include "core/app_const.h"
#include "core/log_settings.h"
#include "net/hide_secrets.h"
#include "net/http_request.h"
#include "net/version_check_service.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "support/engine_test.h"
#include "support/http_server.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Assets::AOTScript::Http {
namespace {

using namespace Ovra;
using namespace Ovra::Testing;
using namespace testing;
using enum HTTP_REQUEST_TYPE;

constexpr auto Form = "application/x-www-form-urlencoded";

// Its server answers every request with `answer`, and notes it as "target|content type|X-Extra|body".
class HttpTest : public EngineTest {
 protected:
  HttpTest() {
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
      requests.With([&](auto& list) {
        list.push_back(Format("{}|{}|{}|{}", request.target, request.get_header_value("Content-Type"),
                              request.get_header_value("X-Extra"), request.body));
      });
      std::tie(response.status, response.body) = answer.Get();
    };
    server.Routes().Get(".*", serve).Post(".*", serve);
    server.Start();
    silent.Listen();
    AppConst::SetNetworkEndpoints(server.Url(), "");
  }

  std::vector<std::string> TakeRequests() {
    return requests.With([](auto& list) { return std::exchange(list, {}); });
  }

  std::string SilentUrl() const { return Format("http://127.0.0.1:{}", silent.Port()); }

  // The body of the answer, or "error" and the code.
  std::string Exchange(HTTP_REQUEST_TYPE type, const std::string& url, const StringTable& data, int contentType = 0,
                       const StringTable& headers = {}, int timeOut = 30) {
    const auto onSuccess = [&](const std::string& text, const std::string& givenUrl) {
      EXPECT_EQ(givenUrl, url);
      NoteText()(text);
    };
    const auto onError = [&](int code, const std::string& error, const std::string& givenUrl,
                             const StringTable& given) {
      EXPECT_TRUE(!error.empty() && givenUrl == url && given == data);
      NoteCode()(code);
    };
    EXPECT_TRUE(HTTP::Instance()->Request(type, url, onSuccess, onError, data, timeOut, contentType, headers));
    return TakeOutcome();
  }

  HttpRequest::SuccessCallback NoteText() {
    return [this](const std::string& text) { outcomes.push_back(text); };
  }

  HttpRequest::ErrorCallback NoteCode() {
    return [this](int code) { outcomes.push_back(Format("error {}", code)); };
  }

  std::string TakeOutcome() {
    StepUntil([&] { return !outcomes.empty(); });
    Step(2);
    EXPECT_THAT(outcomes, SizeIs(1));
    return std::exchange(outcomes, {}).front();
  }

  Synchronized<std::pair<int, std::string>> answer{{200, "ok"}};
  Synchronized<std::vector<std::string>> requests;
  std::vector<std::string> outcomes;
  const Peer silent = Peer::Tcp();
  HttpServer server;
};

TEST(HttpFormData, EscapesValuesAsServersExpectAndLeavesKeysAlone) {
  EXPECT_EQ(HTTP::FormatFormData({}), "");
  EXPECT_EQ(
      HTTP::FormatFormData({{"k/ 1", "中 \x1f\x7f-_.~*()"}, {"r", R"(@&;:<>=?"'/\!#%+$,{}|^[]`)"}}),
      "k/ 1=%e4%b8%ad+%1f%7f-_.~*()&r=%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60");
}

TEST_F(HttpTest, PutsDataAndHeadersWhereEachKindOfRequestWantsThem) {
  const StringTable extra{{"X-Extra", "x"}};
  EXPECT_EQ(Exchange(Get, server.Url("/g"), {{"b", "x y"}, {"a", "1/2"}}, 1, extra), "ok");
  Exchange(Get, server.Url("/g"), {});
  Exchange(Get, server.Url("/g?q=1#top"), {{"a", "2"}});
  Exchange(Get, server.Url("/a b"), {{"my key", "c d"}});
  Exchange(Post, server.Url("/p"), {{"my key", "a b"}, {"c", "&"}}, 2, extra);
  Exchange(Post, server.Url("/p"), {{"b", "中\"\xFF"}, {"a", "1"}}, 1);
  Exchange(Post, server.Url("/p"), {{"a", "1"}}, 1, {{"Content-Type", "text/plain"}});
  EXPECT_THAT(TakeRequests(),
              ElementsAre("/g?b=x+y&a=1%2f2|||", "/g|||", "/g?q=1&a=2|||", "/a%20b?my%20key=c+d|||",
                          Format("/p|{}|x|my%20key=a%20b&c=%26", Form), R"(/p|application/json||{"b":"中\"�","a":"1"})",
                          R"(/p|text/plain||{"a":"1"})"));
}

TEST_F(HttpTest, WhatCannotOrMustNotBeSentIsATransportFailure) {
  const StringTable data{{"a", "1"}};
  const Peer deaf = Peer::Tcp();
  PutFile(Scratch() / "private", "private");
  EXPECT_EQ(Exchange(Post, server.Url(), data, 0, {{"X-Extra", "x\r\nX-Forged: 1"}}), "error 0");
  EXPECT_EQ(Exchange(Post, server.Url(), data, 1, {{"X\nX-Forged", "1"}}), "error 0");
  EXPECT_EQ(Exchange(Get, server.Url("/g"), {{"a HTTP/1.1\r\nX-Forged: ", "1"}}), "error 0");
  EXPECT_EQ(Exchange(Get, "file://" + (Scratch() / "private").string(), {}), "error 0");
  EXPECT_EQ(Exchange(Get, Format("http://127.0.0.1:{}", deaf.Port()), {}), "error 0");
  EXPECT_EQ(Exchange(Post, SilentUrl(), data, 0, {}, 1), "error 0");

  EXPECT_FALSE(HTTP::Instance()->Request(Post, server.Url(), [](auto&&...) { FAIL(); }, [](auto&&...) { FAIL(); }));
  EXPECT_THAT(log.Take(), ElementsAre("E [Http] 使用HTTP的POST方式请求服务器，表单数据不能为空！"));
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(HttpTest, DecodesACompressedAnswerBeforeItsTextIsMadeAndOffersOnlyWhatTheCallerDoes) {
  // {"rcode":0} in gzip, from a server that compresses unasked.
  constexpr std::string_view Gzipped(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\x4a\xce\x4f\x49\x55\xb2\x32\xa8\x05\x00\x41\x4e\x61\x10"
      "\x0b\x00\x00\x00",
      31);
  HttpServer encoding;
  encoding.Routes().Post("/offered", [](const httplib::Request& in, httplib::Response& out) {
    // Compressed as the request offers.
    out.set_content(Format(R"({{"offered":"{}"}})", in.get_header_value("Accept-Encoding")), "application/json");
  });
  encoding.Routes().Post("/unasked", [&](const httplib::Request& in, httplib::Response& out) {
    out.set_header("Content-Encoding", in.get_param_value("as"));
    out.set_content(std::string(Gzipped), "application/octet-stream");
  });
  encoding.Start();
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/offered", "", R"({"offered":""})"},     {"/offered", "gzip", R"({"offered":"gzip"})"},
      {"/offered", "br", R"({"offered":"br"})"}, {"/unasked?as=gzip", "", R"({"rcode":0})"},
      {"/unasked?as=x-unknown", "", "error 0"},
  };
  for (const auto& [path, offer, text] : cases) {
    const StringTable headers = *offer ? StringTable{{"Accept-Encoding", offer}} : StringTable{};
    EXPECT_EQ(Exchange(Post, encoding.Url(path), {{"a", "1"}}, 0, headers), text) << path << ' ' << offer;
  }
}

TEST_F(HttpTest, LogsEachOutcomeWithoutItsSecrets) {
  Logging::LogSettings::SetTagCategories("Http", Logging::LogCategory::All);
  const std::string url =
      Format("http://me:SECRET@127.0.0.1:{}/login?sign=SECRET&v=1#access_token=SECRET&state=s", server.Port());
  const std::string shownUrl =
      Format("http://***@127.0.0.1:{}/login?sign=***&v=1#access_token=***&state=s", server.Port());
  const std::string debug = "URL地址：" + shownUrl + "\n数据：name=a+b&smsCode=***&Password=***\n消耗时间：";
  const std::string body = "{\"users\":[{\"id\":1,\"accessToken\":\"SECRET\"}],\"name\":\"\xD0\xC2\"}";
  const StringTable data{{"name", "a b"}, {"smsCode", "SECRET"}, {"Password", "SECRET&x=SECRET"}};

  answer.Set({200, body});
  EXPECT_EQ(Exchange(Post, url, data), ToValidUtf8(body));
  EXPECT_THAT(TakeRequests(), ElementsAre(EndsWith("Password=SECRET%26x%3dSECRET")));
  answer.Set({500, "no luck"});
  EXPECT_EQ(Exchange(Get, url, data), "error 500");
  server.Stop();
  EXPECT_EQ(Exchange(Get, url, data), "error 0");

  EXPECT_THAT(log.Lines(), Each(Not(HasSubstr("SECRET"))));
  EXPECT_THAT(
      log.Lines(),
      ElementsAre(
          "L [Http] 请求URL：" + shownUrl,
          AllOf(StartsWith("L [Http] 请求成功：" + debug), EndsWith("秒\n服务器返回值："
                                                                    R"({"users":[{"id":1,"accessToken":"***"}],)" +
                                                                    ToValidUtf8("\"name\":\"\xD0\xC2\"}"))),
          AllOf(StartsWith("E [Http] 服务器报错（500）："), HasSubstr(debug), EndsWith("服务器返回值：no luck")),
          AllOf(StartsWith("L [Http] 网络错误："), HasSubstr(debug), EndsWith("秒\n"))));
}

TEST(HideSecrets, TakesOneTimeCodesByWholeWordsAndEveryPartOfAUrl) {
  for (const auto& [name, hidden] : {std::pair{"smsCode", true},
                                     {"SMSCode", true},
                                     {"sms_code", true},
                                     {"verifyCode", true},
                                     {"verification-code", true},
                                     {"otp", true},
                                     {"OTP2", true},
                                     {"vCode", true},
                                     {"code", true},
                                     {"twoFactorCode", true},
                                     {"mfaCode", true},
                                     {"securityCode", true},
                                     {"validateCode", true},
                                     {"msg_code", true},
                                     {"captcha", true},
                                     {"imageCaptcha", true},
                                     {"pin", true},
                                     {"PIN", true},
                                     {"loginPin", true},
                                     {"versionCode", true},
                                     {"countryCode", true},
                                     {"rcode", false},
                                     {"errorCode", false},
                                     {"err_code", false},
                                     {"errcode", false},
                                     {"statusCode", false},
                                     {"resultCode", false},
                                     {"retCode", false},
                                     {"responseCode", false},
                                     {"codeVersion", false},
                                     {"captchaId", false},
                                     {"spin", false},
                                     {"bootPackage", false},
                                     {"hotpatch", false}}) {
    EXPECT_EQ(HideSecretsInForm(Format("{}=1", name)), Format("{}={}", name, hidden ? "***" : "1")) << name;
  }
  for (const auto& [url, shown] : {
           std::pair{"https://a/cb#access_token=T&state=s", "https://a/cb#access_token=***&state=s"},
           {"https://a/cb?code=T&state=s", "https://a/cb?code=***&state=s"},
           {"https://u:T@a?otp=T#id_token=T", "https://***@a?otp=***#id_token=***"},
           {"https://a/p?b=1#top", "https://a/p?b=1#top"},
           {"http://a#b@c?d", "http://a#b@c?d"},
       }) {
    EXPECT_EQ(HideSecretsInUrl(url), shown) << url;
  }
  // In an answer, a bare code is a result; a one-time code keeps any other name.
  for (const auto& [body, shown] : {
           std::pair{R"({"rcode":0,"data":{"statusCode":200,"captcha":"x"}})",
                     R"({"rcode":0,"data":{"statusCode":200,"captcha":"***"}})"},
           {R"({"code":0,"msg":"ok"})", R"({"code":0,"msg":"ok"})"},
           {R"({"code":0,"data":{"smsCode":"1","versionCode":3,"pin":"2"}})",
            R"({"code":0,"data":{"smsCode":"***","versionCode":"***","pin":"***"}})"},
       }) {
    EXPECT_EQ(HideSecretsInBody(body), shown) << body;
  }
}

TEST_F(HttpTest, AddsTheCommonFieldsInOrderOverAllOfTheCallersButUid) {
  AppConst::SetUserID("u1");
  AppConst::SetResVersion(12);
  AppConst::AppVersion = "1.2";
  AppConst::oaid = "o";
  AppConst::androidid = "a";
  EXPECT_EQ(HttpRequest::SendWithRequestId(server.Url(), NoteText()), 1);
  TakeOutcome();
  AppConst::IsTestPackage = true;
  HttpRequest::Send(server.Url(), NoteText(), {{"uid", ""}, {"gameid", "7"}, {"x", "1"}});
  TakeOutcome();
  HttpRequest::ClearSend(server.Url(), NoteText(), {});
  HttpRequest::ClearSend(server.Url(), NoteText(), {{"x", "1"}}, true, 1);
  TakeOutcome();
  EXPECT_THAT(TakeRequests(),
              ElementsAre(EndsWith("|device=1&uid=u1&oaid=o&androidid=a&gameid=1002&appver=1.2&resver=12&test=false"),
                          EndsWith("|uid=&gameid=1002&x=1&device=1&oaid=o&androidid=a&appver=1.2&resver=12&test=true"),
                          EndsWith(R"(|{"x":"1"})")));

  answer.Set({404, ""});
  EXPECT_EQ(HttpRequest::SendWithRequestId(server.Url(), NoteText(), {}, NoteCode()), 5);
  EXPECT_EQ(TakeOutcome(), "error 404");
  EXPECT_FALSE(HttpRequest::CancelRequest(5));
}

TEST_F(HttpTest, ACancelledRequestRunsOnButCallsNobody) {
  answer.Set({500, ""});
  const int id = HttpRequest::SendWithRequestId(server.Url(), NoteText(), {}, NoteCode());
  EXPECT_TRUE(HttpRequest::CancelRequest(id));
  EXPECT_FALSE(HttpRequest::CancelRequest(id));
  StepUntil([&] { return !log.Lines().empty(); });
  Step();
  EXPECT_THAT(outcomes, IsEmpty());
}

TEST_F(HttpTest, LosingTheRunnerAbortsItsRequestsAndLeavesNobodyWaiting) {
  HttpRequest::Send(SilentUrl(), NoteText(), {}, NoteCode(), true, 0);
  const Peer connection = silent.Accept();
  HTTP::DestroyInstance();
  EXPECT_EQ(TakeOutcome(), "error 0");
  connection.AwaitEnd();

  const int inFlight = HttpRequest::SendWithRequestId(SilentUrl(), NoteText(), {}, NoteCode());
  Engine::Quit();
  EXPECT_FALSE(HttpRequest::CancelRequest(inFlight));
  HttpRequest::Send(server.Url(), NoteText(), {}, NoteCode());
  EXPECT_THAT(outcomes, ElementsAre("error -1"));
  EXPECT_THAT(log.Lines(), IsEmpty());
}

using VersionCheckTest = HttpTest;

TEST_F(VersionCheckTest, PostsTheChannelAndHandsOverTheWholeAnswer) {
  answer.Set({200, R"({"rcode":0,"resver":120,"unknown":[1]})"});
  EXPECT_EQ(Await(VersionCheckService::RequestAsync({})).ToString(),
            "rcode:0\nappver:5\nappcontent:\nresver:120\nurl:\nrescontent:\nhotUrl:\ndcode:\nisWhite:0\nappStoreIp:\n"
            "other:\nchannelIsUse:False\nallowAccountLogin:True");
  EXPECT_THAT(TakeRequests(), ElementsAre(StartsWith(Format("/login/version|{}||appChannel=2&device=1&uid=", Form))));

  EXPECT_EQ(VersionCheckService::ParseAnswer(R"({"rcode":0,"appver":1,"appcontent":"a","resver":2,"url":"b",
      "rescontent":"c","hotUrl":"d","dcode":"e","isWhite":3,"appStoreIp":"f","other":"g","channelIsUse":true,
      "allowAccountLogin":false})")
                .ToString(),
            "rcode:0\nappver:1\nappcontent:a\nresver:2\nurl:b\nrescontent:c\nhotUrl:d\ndcode:e\nisWhite:3\n"
            "appStoreIp:f\nother:g\nchannelIsUse:True\nallowAccountLogin:False");
}

TEST_F(VersionCheckTest, OnlyTheCodeAndTheResourceVersionDecide) {
  answer.Set({200, "{\"rcode\":0,\"resver\":120,\"rescontent\":\"\xD0\xC2\xB0\xE6 1.2\"}"});  // In GBK.
  const HttpDataVersion version = Await(VersionCheckService::RequestAsync({}));
  EXPECT_EQ(version.resver, 120);
  EXPECT_EQ(version.rescontent, ToValidUtf8("\xD0\xC2\xB0\xE6 1.2"));

  EXPECT_EQ(VersionCheckService::ParseAnswer(R"({"rcode":0.0,"resver":1.01e2,"appver":"7","appcontent":1,"url":{},
      "isWhite":true,"channelIsUse":1,"allowAccountLogin":null,"dcode":"d"})")
                .ToString(),
            "rcode:0\nappver:5\nappcontent:\nresver:101\nurl:\nrescontent:\nhotUrl:\ndcode:d\nisWhite:0\n"
            "appStoreIp:\nother:\nchannelIsUse:False\nallowAccountLogin:True");
}

TEST_F(VersionCheckTest, EveryBadAnswerFailsTheTaskWithAClearError) {
  const std::tuple<int, const char*, const char*> cases[] = {
      {503, "{}", "Version request failed (code=503)."},
      {200, "null", "Version response is null."},
      {200, R"({"resver":120})", "Version request was rejected (rcode=-1)."},
      {200, R"({"rcode":3,"resver":0})", "Version request was rejected (rcode=3)."},
      {200, R"({"rcode":0})", "Version response contains an invalid resver (0)."},
      {200, R"({"rcode":0,"resver":4294967297})", "resver: expected an integer"},
      {200, R"({"rcode":0,"resver":"120"})", "resver: expected an integer"},
      {200, R"({"rcode":"0","resver":120})", "rcode: expected an integer"},
      {200, R"({"rcode":false,"resver":120})", "rcode: expected an integer"},
      {200, R"({"rcode":null,"resver":120})", "rcode: expected an integer"},
      {200, R"({"rcode":0.5,"resver":120})", "rcode: expected an integer"},
      {200, "[]", "expected an object"},
      {200, "<html>", "Invalid JSON"},
      {200, "", "Invalid JSON"},
  };
  for (const auto& [status, body, message] : cases) {
    answer.Set({status, body});
    EXPECT_ERROR(Await(VersionCheckService::RequestAsync({})), Error, StartsWith(message));
  }
}

TEST_F(VersionCheckTest, CancellingFromAnyThreadOrQuittingEndsTheWait) {
  AppConst::SetNetworkEndpoints(SilentUrl(), "");
  std::stop_source here;
  std::stop_source elsewhere;
  const auto first = VersionCheckService::RequestAsync(here.get_token());
  const auto second = VersionCheckService::RequestAsync(elsewhere.get_token());
  here.request_stop();
  EXPECT_THROW(first.Result(), CancelledError);
  std::jthread([&] { elsewhere.request_stop(); }).join();
  EXPECT_THROW(Await(second), CancelledError);
  EXPECT_FALSE(HttpRequest::CancelRequest(1) || HttpRequest::CancelRequest(2));

  EXPECT_THROW(VersionCheckService::RequestAsync(here.get_token()).Result(), CancelledError);
  EXPECT_EQ(HttpRequest::SendWithRequestId(SilentUrl(), nullptr), 3);  // That call used no id: it sent nothing.

  const auto last = VersionCheckService::RequestAsync({});
  Engine::Quit();
  EXPECT_THROW(last.Result(), CancelledError);
}

TEST_F(VersionCheckTest, GoesOnWithoutTheIpv6AnswerThatNeverComes) {
  NameServer names;
  names.Drop(NameServer::Type::AAAA);
  names.Answer();
  AppConst::SetNetworkEndpoints(Format("http://login.test:{}", server.Port()), "");
  answer.Set({200, R"({"rcode":0,"resver":120})"});
  EXPECT_EQ(Await(VersionCheckService::RequestAsync({})).resver, 120);
}

using UnconfiguredVersionCheckTest = EngineTest;

TEST_F(UnconfiguredVersionCheckTest, FailsThroughTheTask) {
  const auto task = VersionCheckService::RequestAsync({});
  EXPECT_ERROR(task.Result(), InvalidOperationError, StartsWith("登录 HTTP 根地址未配置"));
}

}  // namespace
}  // namespace Assets::AOTScript::Http
