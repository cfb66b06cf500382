/*
 * Checks that the time-out of an SmtpClient covers the look-up of the name and the talk with the
 * server together. A NameServer that stays silent or answers late uses up the time, and the tests
 * look at the error or at the time that Send() took.
 */
#include "platform/io/smtp_client.h"

#include <thread>

#include "platform/io/socket_error.h"
#include "support/engine_test.h"
#include "support/name_server.h"
#include "support/test_peer.h"

namespace Ovra::Testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

using SmtpClientTest = EngineTest;

TEST_F(SmtpClientTest, GivesUpOnASlowNameWithinItsTimeOut) {
  const NameServer names;
  const SmtpClient client({.host = "slow.test", .timeout = 1s});
  const Mail mail{.from = MailAddress::Parse("me@slow.test"), .to = MailAddress::ParseList("you@slow.test")};
  EXPECT_ERROR(client.Send(mail), SocketError, HasSubstr("slow.test: no answer within 1000 milliseconds"));
}

TEST_F(SmtpClientTest, ASlowNameLeavesTheServerOnlyWhatRemainsOfTheTimeOut) {
  NameServer names;
  const Peer silent = Peer::Tcp();
  silent.Listen();  // Takes connections and never greets.
  const std::jthread answerLate([&] {
    const auto asked = std::chrono::steady_clock::now();
    while (names.Questions() < 2 && std::chrono::steady_clock::now() - asked < 2s) std::this_thread::yield();
    std::this_thread::sleep_for(1200ms);  // Past half the time-out.
    names.Answer();
  });
  const SmtpClient client({.host = "late.test", .port = silent.Port(), .timeout = 2s});
  const Mail mail{.from = MailAddress::Parse("me@late.test"), .to = MailAddress::ParseList("you@late.test")};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Send(mail), IoError);
  // The name is answered about 1.2 s in, which leaves the silent server 0.8 s of the 2 s. Were the
  // time-out to start afresh at the connection, Send() would take about 3.2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2600ms);
}

}  // namespace
}  // namespace Ovra::Testing
