#include "fuzz_target.h"
#include "net/hide_secrets.h"
#include "net/version_check_service.h"

using namespace Assets::AOTScript;

void Ovra::Fuzz::Try(ByteView input) try {
  Http::HideSecretsInBody(AsText(input));  // Every answer passes through it on its way to the log.
  const HttpDataVersion version = VersionCheckService::ParseAnswer(AsText(input));
  Require(version.rcode == 0 && version.resver > 0, "Only a usable answer is accepted.");
} catch (const InvalidOperationError&) {
  // Well formed, but a refusal.
}
