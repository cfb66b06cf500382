#include "platform/io/connect_race.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/io/name_lookup.h"
#include "support/temp_folder.h"
#include "support/test_peer.h"

namespace Ovra::Testing {
namespace {

using Detail::ConnectRace;
using Detail::NameLookUp;
using Clock = std::chrono::steady_clock;

// Waits until the race's next attempt is due, without letting it see anything in the meantime.
void WaitForTheNextAttempt(const ConnectRace& race) {
  const auto due = race.NextAttempt();
  ASSERT_TRUE(due);
  while (Clock::now() < *due) std::this_thread::yield();
}

// A driver's wake-up may come only once the delay has passed and an attempt has failed: a failure at the moment the
// delay ends. It hands its turn over, and that turn is the one that the delay gave: one attempt begins, not two.
TEST(ConnectRace, AWakeUpForAFailureAndTheDelayAtOnceBeginsOneAttempt) {
  const Peer live = Peer::Tcp();
  live.Listen();
  const auto dead = Peer::Dead(live.Port());
  // Nobody listens at 127.0.0.3, and the system says so only after the attempt has begun.
  ConnectRace race("once.test", {"127.0.0.3", "127.0.0.2", "127.0.0.2", "127.0.0.1"}, live.Port());
  ASSERT_EQ(race.Sockets().size(), 1U);
  WaitForTheNextAttempt(race);
  race.Advance();
  EXPECT_EQ(race.Sockets().size(), 1U);
  EXPECT_EQ(race.Failure(), "Connection refused");
  EXPECT_GT(*race.NextAttempt(), Clock::now());

  // The next turns come after the delay, and the live address wins.
  for (const auto deadline = Clock::now() + std::chrono::seconds(10); !race.IsOver() && Clock::now() < deadline;) {
    if (race.NextAttempt()) WaitForTheNextAttempt(race);
    race.Advance();
  }
  EXPECT_EQ(race.ConnectedAddress(), "127.0.0.1");
  EXPECT_GE(race.Connected(), 0);
}

// Whether the race to the live address of a dead and a live one had to get past the dead one.
bool PassedTheDeadOne(int port) {
  ConnectRace race("winner.test", {"127.0.0.3", "127.0.0.1"}, port);
  for (const auto deadline = Clock::now() + std::chrono::seconds(10); !race.IsOver() && Clock::now() < deadline;) {
    race.Advance();
  }
  EXPECT_EQ(race.ConnectedAddress(), "127.0.0.1");
  return !race.Failure().empty();
}

TEST(ConnectRace, TheLastWinnerGoesFirstUntilTheNameServersChange) {
  const Peer live = Peer::Tcp();
  live.Listen();
  EXPECT_TRUE(PassedTheDeadOne(live.Port()));
  EXPECT_FALSE(PassedTheDeadOne(live.Port()));
  const TempFolder folder;
  NameLookUp::SetConfigurationPath((folder.Path() / "resolv.conf").string());
  EXPECT_TRUE(PassedTheDeadOne(live.Port()));
  EXPECT_FALSE(PassedTheDeadOne(live.Port()));
}

}  // namespace
}  // namespace Ovra::Testing
