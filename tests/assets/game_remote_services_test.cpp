/*
 * Checks how a service turns hosts, a package name, a base version and a resource version into the
 * list of addresses for a file. The main host comes first, then the fallback, and a host that is
 * blank, a mere slash or a repeat of the main one is left out.
 */
#include "assets/game_remote_services.h"

#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

TEST(GameRemoteServices, BuildsTheCandidatesMainHostFirst) {
  // A base of 0 with resource version 120 gives base-120/hot/h-120, and a lone 7 serves as both
  // numbers. A resource version given as 0, no versions at all, or an empty package name drops the
  // base and hot segments.
  const std::pair<GameRemoteServices, std::vector<std::string>> cases[] = {
      {{"http://m", "https://b", "P", 3, 120}, {"http://m/base-3/hot/h-120/P/f", "https://b/base-3/hot/h-120/P/f"}},
      {{"http://m", " ", "/P/", 0, 120}, {"http://m/base-120/hot/h-120/P/f"}},
      {{"http://m", " http://m// ", "P", 7}, {"http://m/base-7/hot/h-7/P/f"}},
      {{"http://m", "/", "P", 3, 0}, {"http://m/P/f"}},
      {{"http://m/", "http://b", "P"}, {"http://m/P/f", "http://b/P/f"}},
      {{"http://m", "", "", 3, 120}, {"http://m/f"}},
      {GameRemoteServices("http://m"), {"http://m/f"}},
  };
  for (const auto& [services, urls] : cases) EXPECT_EQ(services.GetRemoteUrls("f"), urls);
}

TEST(GameRemoteServices, EscapesThePackageAndTheFileAsSegmentsOfAPath) {
  const GameRemoteServices services("http://m/a b", "", "Why? #2 100%", 3, 120);
  // The host is taken as it stands, blank included; just the package and the file are escaped.
  EXPECT_THAT(services.GetRemoteUrls("Why? #2 100%.version"),
              ElementsAre("http://m/a b/base-3/hot/h-120/Why%3F%20%232%20100%25/Why%3F%20%232%20100%25.version"));
}

TEST(GameRemoteServices, ANewResourceVersionLeavesTheBaseAlone) {
  GameRemoteServices withBase("http://m", "", "P", 3, 0);
  withBase.SetResourceVersion(5);
  EXPECT_ERROR(withBase.SetResourceVersion(0), ArgumentOutOfRangeError, "资源版本必须大于 0。");
  EXPECT_THAT(withBase.GetRemoteUrls("f"), ElementsAre("http://m/base-3/hot/h-5/P/f"));

  // Without a base from the start, a later resource version does not bring the versioned segments
  // into the address.
  GameRemoteServices withoutBase("http://m", "", "P");
  withoutBase.SetResourceVersion(5);
  EXPECT_THAT(withoutBase.GetRemoteUrls("f"), ElementsAre("http://m/P/f"));
}

TEST(GameRemoteServices, OffersNoAddressForAHostThatIsNotSet) {
  const Testing::LogCapture log;
  for (const char* unset : {" ", "/"}) {
    EXPECT_THAT(GameRemoteServices(unset, "http://b", "P").GetRemoteUrls("f"), ElementsAre("http://b/P/f"));
    EXPECT_THAT(GameRemoteServices(unset, "", "P").GetRemoteUrls("f"), IsEmpty());
  }
  // Two spellings of an unset host, with two services each, make four warnings.
  EXPECT_THAT(log.Lines(), AllOf(SizeIs(4), Each("W [Asset] Main remote URL is not configured.")));
  EXPECT_THAT(GameRemoteServices("cdn.example.org", "", "P").GetRemoteUrls("f"), ElementsAre("cdn.example.org/P/f"));
}

}  // namespace
}  // namespace Assets::AOTScript
