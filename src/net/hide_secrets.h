#pragma once

#include <string>
#include <string_view>

// What the log may show of a request and its answer. Logs are saved and mailed, so a value whose name suggests a
// password, a token, a key, a one-time code, a PIN, a captcha or the like becomes "***". So does every value whose name
// ends in the word code, pin or captcha, such as versionCode or countryCode too, save a result's, such as errorCode or
// statusCode, and, in an answer, a bare code, which servers answer with far more often than with a one-time code.
// Everything else stays as it is. Any thread.
namespace Assets::AOTScript::Http {

// In "name=value" pairs joined by "&".
std::string HideSecretsInForm(std::string_view form);

// In the query and the fragment, and the user and password before the host.
std::string HideSecretsInUrl(std::string_view url);

// In the members of a JSON answer, at any depth. Any other body has no names to go by.
std::string HideSecretsInBody(std::string_view body);

}  // namespace Assets::AOTScript::Http
