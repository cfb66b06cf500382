#include "net/hide_secrets.h"

#include <algorithm>
#include <array>

#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"

namespace Assets::AOTScript::Http {
namespace {

using namespace Ovra;

constexpr std::string_view Hidden = "***";
constexpr auto NotFound = std::string_view::npos;

bool NamesSecret(std::string_view name) {
  constexpr std::array Words{"auth",   "cookie",  "credential", "key",    "pass", "pwd",
                             "secret", "session", "sign",       "ticket", "token"};
  const std::string lower = ToLower(name);
  return std::ranges::any_of(Words, [&](const char* word) { return lower.find(word) != NotFound; });
}

// Answers whether there were any.
bool HideSecrets(Json& json) {
  if (!json.is_structured()) return false;
  bool found = false;
  for (const auto& member : json.items()) {
    if (NamesSecret(member.key())) {
      member.value() = Hidden;
      found = true;
    } else {
      found |= HideSecrets(member.value());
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
    shown += name != pair && NamesSecret(name) ? Format("{}={}", name, Hidden) : std::string(pair);
    if (pair.size() == form.size()) return shown;
    shown += '&';
    form.remove_prefix(pair.size() + 1);
  }
}

std::string HideSecretsInUrl(std::string_view url) {
  const std::size_t query = url.find('?');
  std::string shown(url.substr(0, query));

  const std::size_t scheme = shown.find("://");
  const std::size_t authority = scheme == NotFound ? 0 : scheme + 3;
  const std::size_t at = shown.rfind('@', shown.find('/', authority));
  if (at != NotFound && at >= authority) shown.replace(authority, at - authority, Hidden);

  return query == NotFound ? shown : Format("{}?{}", shown, HideSecretsInForm(url.substr(query + 1)));
}

std::string HideSecretsInBody(std::string_view body) {
  try {
    Json json = ParseJson(body);
    return HideSecrets(json) ? ToJsonText(json) : std::string(body);
  } catch (const JsonError&) {
    return std::string(body);
  }
}

}  // namespace Assets::AOTScript::Http
