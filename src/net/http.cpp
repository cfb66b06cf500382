/*
 * Runs each web request as a coroutine that waits for the exchange without blocking the main
 * thread. Request checks the arguments and starts _Request, which builds the options for a GET or
 * a POST, yields until the engine is done, logs the outcome and then calls one of the two
 * callbacks. Fields travel in the query of a GET and in the body of a POST, as a form or as JSON.
 */
#include "net/http.h"

#include <chrono>
#include <optional>

#include "core/game_log.h"
#include "net/hide_secrets.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"
#include "platform/io/web_request.h"

namespace Assets::AOTScript::Http {
namespace {

using namespace Ovra;
using Clock = std::chrono::steady_clock;
using Logging::GameLog;
using Logging::LogCategory;

constexpr std::string_view Tag = "Http";

// Servers undo exactly this escaping, which is no standard's.
std::string Escape(std::string_view text, std::string_view space) {
  // Everything outside printable ASCII is escaped too, byte by byte and with small hex digits, so
  // the two UTF-8 bytes C3 A9 become "%c3%a9".
  constexpr std::string_view Reserved = R"(@&;:<>=?"'/\!#%+$,{}|^[]`)";
  std::string escaped;
  for (const char character : text) {
    const auto byte = static_cast<std::uint8_t>(character);
    if (character == ' ') {
      escaped += space;
    } else if (byte < 0x20 || byte > 0x7E || Reserved.find(character) != std::string_view::npos) {
      escaped += Format("%{:02x}", byte);
    } else {
      escaped += character;
    }
  }
  return escaped;
}

// Each pair is written with a "&" after it and the last "&" is taken off again. An empty table
// gives an empty string, which has nothing to take off.
std::string JoinFields(const StringTable& data, auto writeField) {
  std::string joined;
  for (const auto& [key, value] : data) joined += writeField(key, value) + '&';
  if (!joined.empty()) joined.pop_back();
  return joined;
}

// Keys are escaped here as well and a space becomes "%20", whereas FormatFormData leaves keys
// alone and writes a space as "+". The two are not interchangeable.
std::string FormBody(const StringTable& data) {
  return JoinFields(data, [](auto& key, auto& value) { return Escape(key, "%20") + '=' + Escape(value, "%20"); });
}

std::string JsonBody(const StringTable& data) {
  Json::object_t object;  // Appended to, since the keys differ: setting a member would search all the others.
  for (const auto& [key, value] : data) object.emplace_back(key, value);
  // A peer gets JSON whatever the game hands over, with U+FFFD for each invalid byte, as answers are read here.
  return ToJsonText(Json(std::move(object)), JsonLayout::Compact, InvalidText::Replace);
}

// The fields go before the fragment and join a query that is already there: "/a?x=1#f" with y=2
// becomes "/a?x=1&y=2#f", and "/a#f" becomes "/a?y=2#f". A "?" inside the fragment does not count
// as a query.
WebRequestOptions BuildGet(std::string url, const StringTable& data) {
  if (!data.empty()) {
    const std::size_t fragment = std::min(url.find('#'), url.size());  // Whatever follows it is never sent.
    url.insert(fragment, (url.find('?') < fragment ? '&' : '?') + HTTP::FormatFormData(data));
  }
  return {.url = std::move(url)};
}

WebRequestOptions BuildPost(std::string url, const StringTable& data, int contentType, const StringTable& headers) {
  const bool json = contentType == HTTP::JsonContent;
  WebRequestOptions options{.url = std::move(url), .postBody = json ? JsonBody(data) : FormBody(data)};
  options.SetHeader("Content-Type", json ? "application/json" : "application/x-www-form-urlencoded");
  for (const auto& [name, value] : headers) options.SetHeader(name, value);
  return options;
}

// The answer is a lambda so that its body is parsed for secrets only when a line is really
// written. A transport failure logs no body.
void LogOutcome(const WebResponse& response, std::string_view text, std::string_view debug) {
  const auto answer = [&] { return Format("{}服务器返回值：{}", debug, HideSecretsInBody(text)); };
  switch (response.outcome) {
    case WebOutcome::TransportFailure:
      return GameLog::Log(Tag, Format("网络错误：{}\n{}", response.error, debug));
    case WebOutcome::HttpError:
      return GameLog::LogError(Tag, Format("服务器报错（{}）：{}\n{}", response.status, response.error, answer()));
    case WebOutcome::Success:
      // Most often nobody listens, and the body need not be parsed.
      if (GameLog::IsEnabled(LogCategory::Log, Tag)) GameLog::Log(Tag, "请求成功：" + answer());
  }
}

}  // namespace

// An empty POST is refused before the callbacks are looked at, so it returns false even if they
// are missing. All checks come before the routine starts, so a refused call leaves nothing
// running.
bool HTTP::Request(HTTP_REQUEST_TYPE type, std::string url, SuccessResponse successResponse,
                   ErrorResponse errorResponse, StringTable data, int timeOut, int contentType, StringTable headers) {
  if (type == HTTP_REQUEST_TYPE::Post && data.empty()) {
    GameLog::LogError(Tag, "使用HTTP的POST方式请求服务器，表单数据不能为空！");
    return false;
  }
  if (!successResponse) throw ArgumentNullError("successResponse");
  if (!errorResponse) throw ArgumentNullError("errorResponse");
  StartRoutine(_Request(type, std::move(url), std::move(successResponse), std::move(errorResponse), std::move(data),
                        timeOut, contentType, std::move(headers)));
  return true;
}

std::string HTTP::FormatFormData(const StringTable& data) {
  return JoinFields(data, [](auto& key, auto& value) { return key + '=' + Escape(value, "+"); });
}

// Takes its parameters by value because the coroutine outlives the call that started it:
// references would dangle after the first yield.
Routine HTTP::_Request(HTTP_REQUEST_TYPE type, std::string url, SuccessResponse successResponse,
                       ErrorResponse errorResponse, StringTable data, int timeOut, int content_type,
                       StringTable headers) {
  std::string debug = Format("URL地址：{}\n数据：{}\n", HideSecretsInUrl(url), HideSecretsInForm(FormatFormData(data)));
  const Clock::time_point debugTime = Clock::now();

  const bool isGet = type == HTTP_REQUEST_TYPE::Get;
  if (!isGet) GameLog::Log(Tag, "请求URL：" + HideSecretsInUrl(url));
  // Both builders get copies of `url`, as the callbacks are later handed the original. After a GET
  // that is the address without the appended query.
  WebRequestOptions options = isGet ? BuildGet(url, data) : BuildPost(url, data, content_type, headers);
  options.timeout = std::chrono::seconds(timeOut);
  // Held in an optional so that it can be destroyed before the routine ends.
  std::optional<WebRequest> engine(std::move(options));
  co_yield engine->Completion();

  debug += Format("消耗时间：{}秒\n", std::chrono::duration<double>(Clock::now() - debugTime).count());
  const WebResponse& response = engine->Response();
  const std::string text = ToValidUtf8(response.Text());  // Servers of old send other encodings too.
  LogOutcome(response, text, debug);
  if (!response.Succeeded()) {
    // An answer that broke off has a status too, but it is not what went wrong.
    const int code = response.outcome == WebOutcome::HttpError ? response.status : TransportFailureCode;
    // The engine must still exist here, since `response.error` belongs to it.
    errorResponse(code, response.error, url, data);
    co_return;
  }
  // Ends the exchange before the callback runs. `response` dangles from here on, while `text` is a
  // string of its own.
  engine.reset();
  successResponse(text, url);
}

}  // namespace Assets::AOTScript::Http
