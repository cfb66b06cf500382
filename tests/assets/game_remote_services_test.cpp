#include "assets/game_remote_services.h"

#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

TEST(GameRemoteServices, BuildsTheCandidatesMainHostFirst) {
  const std::pair<GameRemoteServices, std::vector<std::string>> cases[] = {
      {{"m", "b", "P", 3, 120}, {"m/base-3/hot/h-120/P/f", "b/base-3/hot/h-120/P/f"}},
      {{"m", " ", "/P/", 0, 120}, {"m/base-120/hot/h-120/P/f"}},
      {{"m", " m// ", "P", 7}, {"m/base-7/hot/h-7/P/f"}},
      {{"m", "/", "P", 3, 0}, {"m/P/f"}},
      {{"m/", "b", "P"}, {"m/P/f", "b/P/f"}},
      {{"m", "", "", 3, 120}, {"m/f"}},
      {GameRemoteServices("m"), {"m/f"}},
  };
  for (const auto& [services, urls] : cases) EXPECT_EQ(services.GetRemoteUrls("f"), urls);
}

TEST(GameRemoteServices, ANewResourceVersionLeavesTheBaseAlone) {
  GameRemoteServices withBase("m", "", "P", 3, 0);
  withBase.SetResourceVersion(5);
  EXPECT_ERROR(withBase.SetResourceVersion(0), ArgumentOutOfRangeError, "资源版本必须大于 0。");
  EXPECT_THAT(withBase.GetRemoteUrls("f"), ElementsAre("m/base-3/hot/h-5/P/f"));

  GameRemoteServices withoutBase("m", "", "P");
  withoutBase.SetResourceVersion(5);
  EXPECT_THAT(withoutBase.GetRemoteUrls("f"), ElementsAre("m/P/f"));
}

TEST(GameRemoteServices, WarnsOfAMissingMainHost) {
  const Testing::LogCapture log;
  EXPECT_THAT(GameRemoteServices(" ", "b", "P").GetRemoteUrls("f"), ElementsAre("f", "b/P/f"));
  EXPECT_THAT(log.Lines(), ElementsAre("W [Asset] Main remote URL is not configured."));
}

}  // namespace
}  // namespace Assets::AOTScript
