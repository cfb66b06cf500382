#include "net/hide_secrets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"

namespace Assets::AOTScript::Http {
namespace {

using namespace Ovra;

constexpr std::string_view Hidden = "***";
constexpr auto NotFound = std::string_view::npos;

// What a client sends, or what a server answers with.
enum class Side { Request, Answer };

// In lower case. A word begins after what is no letter, at a capital after a small letter, and at the last capital of
// a run that a small letter follows: "SMSCode", "smsCode" and "sms_code" all hold "sms" and "code".
std::vector<std::string> WordsOf(std::string_view name) {
  const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  const auto isUpper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!isLetter(name[i])) continue;
    const bool follows = i > 0 && isLetter(name[i - 1]);
    const bool endsCapitals = i + 1 < name.size() && isLetter(name[i + 1]) && !isUpper(name[i + 1]);
    if (!follows || (isUpper(name[i]) && (!isUpper(name[i - 1]) || endsCapitals))) words.emplace_back();
    words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return words;
}

// Their names are short or common words, so they count only as whole words. A name that ends in one of the last three
// words names a one-time code, a PIN or a captcha, unless the word before says that it is a result, which servers
// answer with and which the log must show. In an answer, a bare code is the commonest result of all.
bool NamesOneTimeCode(std::string_view name, Side side) {
  constexpr std::array Words{"otp", "totp", "vcode", "smscode", "verifycode", "verificationcode"};
  constexpr std::array LastWords{"code", "pin", "captcha"};
  constexpr std::array Results{"error", "err",      "status", "result", "res",  "ret", "return",
                               "resp",  "response", "reason", "exit",   "http", "r"};
  const std::vector<std::string> words = WordsOf(name);
  const auto isCode = [&](const std::string& word) { return std::ranges::find(Words, word) != Words.end(); };
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (isCode(words[i]) || (i > 0 && isCode(words[i - 1] + words[i]))) return true;
  }
  if (words.empty() || std::ranges::find(LastWords, words.back()) == LastWords.end()) return false;
  if (words.size() == 1) return side == Side::Request || words.back() != "code";
  return std::ranges::find(Results, words[words.size() - 2]) == Results.end();
}

bool NamesSecret(std::string_view name, Side side) {
  constexpr std::array Words{"auth",   "cookie",  "credential", "key",    "pass", "pwd",
                             "secret", "session", "sign",       "ticket", "token"};
  const std::string lower = ToLower(name);
  return std::ranges::any_of(Words, [&](const char* word) { return lower.find(word) != NotFound; }) ||
         NamesOneTimeCode(name, side);
}

// Answers whether there were any.
bool HideSecrets(Json& json, Side side) {
  if (!json.is_structured()) return false;
  bool found = false;
  for (const auto& member : json.items()) {
    if (NamesSecret(member.key(), side)) {
      member.value() = Hidden;
      found = true;
    } else {
      found |= HideSecrets(member.value(), side);
    }
  }
  return found;
}

}  // namespace

std::string HideSecretsInForm(std::string_view form) {
  std::string shown;
  while (true) {
    const std::string_view pair = form.substr(0, form.find('&'));
    const std::string_view name = pair.substr(0, pair.find('='));
    shown += name != pair && NamesSecret(name, Side::Request) ? Format("{}={}", name, Hidden) : std::string(pair);
    if (pair.size() == form.size()) return shown;
    shown += '&';
    form.remove_prefix(pair.size() + 1);
  }
}

std::string HideSecretsInUrl(std::string_view url) {
  const std::size_t fragment = std::min(url.find('#'), url.size());
  const std::size_t query = std::min(url.find('?'), fragment);
  std::string shown(url.substr(0, query));

  const std::size_t scheme = shown.find("://");
  const std::size_t authority = scheme == NotFound ? 0 : scheme + 3;
  const std::size_t at = shown.rfind('@', shown.find('/', authority));
  if (at != NotFound && at >= authority) shown.replace(authority, at - authority, Hidden);

  // A fragment is never sent, but a page may hand a token over in it, as a form.
  if (query < fragment) shown += '?' + HideSecretsInForm(url.substr(query + 1, fragment - query - 1));
  if (fragment < url.size()) shown += '#' + HideSecretsInForm(url.substr(fragment + 1));
  return shown;
}

std::string HideSecretsInBody(std::string_view body) {
  try {
    Json json = ParseJson(body);
    return HideSecrets(json, Side::Answer) ? ToJsonText(json) : std::string(body);
  } catch (const JsonError&) {
    return std::string(body);
  }
}

}  // namespace Assets::AOTScript::Http
