#include "platform/io/smtp_client.h"

#include "platform/io/socket_error.h"
#include "support/engine_test.h"
#include "support/name_server.h"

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

}  // namespace
}  // namespace Ovra::Testing
