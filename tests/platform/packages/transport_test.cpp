/*
 * Checks two points of how packages travel over HTTP: a blank in a package name is escaped in the
 * request path, and a redirect from TLS to plain HTTP is refused for manifests and bundles alike.
 */
#include "package_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using Transport = PackageTest;

TEST_F(Transport, APackageMayHaveABlankInItsName) {
  Pack(Published("2"), "My Game", "2", {{"a", "text"}});
  package = std::make_shared<Package>("My Game");
  ASSERT_EQ(Outcome(package->InitializeAsync(HostOptions{FileSystem(), {}})), "");
  ASSERT_EQ(Activate("2"), "");
  EXPECT_EQ(Read("a"), "text");
  EXPECT_THAT(TakeRequests(), Contains(HasSubstr("My%20Game")));
}

TEST_F(Transport, NoFileFollowsARedirectOutOfTls) {
  const Certificate certificate;
  certificate.Trust();
  HttpServer secure(certificate);
  secure.Routes().Get(".*", [&](const auto& in, auto& out) { out.set_redirect(server.Url(in.path), 307); });
  secure.Start();
  Publish("2", {{"a", "text"}});
  RestartInHostMode();

  hosts->main = hosts->spare = secure.Url("/main");
  EXPECT_THAT(Activate("2"), HasSubstr("\"http\""));
  EXPECT_THAT(TakeRequests(), IsEmpty());

  hosts->main = server.Url("/main");
  Prepare("2");  // The manifest is in the cache from here on.
  TakeRequests();
  // Both hosts redirect again. The cached manifest still serves, so this time the error comes from
  // the bundle.
  hosts->main = hosts->spare;
  EXPECT_THAT(Download(Prepare("2", {.retryCount = 0})), HasSubstr("\"http\""));
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

}  // namespace
}  // namespace Ovra::Testing
