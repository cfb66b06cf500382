#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <future>
#include <sstream>
#include <thread>

#include "core/app_const.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_log.h"
#include "platform/io/smtp_client.h"
#include "support/engine_test.h"
#include "support/file_size_limit.h"
#include "support/smtp_server.h"
#include "support/test_peer.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using namespace std::literals;
using Testing::SmtpServer;
using Tools = ToolsCSAOT;

std::vector<std::string> LinesIn(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream file(ReadTextFile(path));
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// A line of a player log as support reads it, without its time.
std::string TextOf(const std::string& line) {
  const std::string plain(AsText(Tools::XorByte(FromBase64(line), 582'931)));
  EXPECT_THAT(plain.substr(0, 9), MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] "));
  return plain.substr(9);
}

std::vector<std::string> TextsIn(const std::string& path) {
  std::vector<std::string> texts;
  for (const std::string& line : LinesIn(path)) texts.push_back(TextOf(line));
  return texts;
}

class PlayerLog : public Testing::EngineTest {
 protected:
  // As a game may do.
  static Disposable MirrorEngineLog() {
    return EngineLog::MessageLogged().Subscribe([](const LogMessage& message) { Tools::WriteText(message.text); });
  }

  std::string UseLog(const std::string& name) const {
    Tools::SetPlayerLogFile(name);
    return DataFolder().string() + name + "_log.txt";
  }
};

TEST_F(PlayerLog, ScramblesWithTheLowBytesOfCodeAndKey) {
  EXPECT_EQ(Tools::EncodeString("hello"), "FAANHhM=");
  EXPECT_EQ(AppConst::publicKey.Get(), "ovra");
  AppConst::publicKey.Set("中a");  // U+4E2D
  EXPECT_EQ(Tools::XorByte(Bytes{0, 0, 0xFF}, 0x1234), (Bytes{0x19, 0x55, 0xE6}));
}

TEST_F(PlayerLog, IsNamedAfterItsFirstLineUntilItIsGivenAName) {
  Tools::WriteText("one");
  Tools::WriteText("二\nlines");
  const std::string named = UseLog("/player");
  Tools::WriteText("three");

  std::vector<std::filesystem::path> dated;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch())) {
    if (entry.is_regular_file()) dated.push_back(entry);
  }
  ASSERT_THAT(dated, SizeIs(1));
  EXPECT_THAT(dated[0].filename().string(), MatchesRegex("data[0-9]{8}_[0-9]{6}_log.txt"));
  EXPECT_THAT(TextsIn(dated[0]), ElementsAre("one", "二\nlines"));
  EXPECT_THAT(TextsIn(named), ElementsAre("three"));
}

TEST_F(PlayerLog, IsEmptiedOnlyAboveTenMebibytes) {
  constexpr std::size_t Limit = 10'485'760;
  const std::string path = UseLog("x");
  Testing::PutFile(path, std::string(Limit - 1, 'A') + '\n');
  Tools::WriteText("kept");
  EXPECT_GT(std::filesystem::file_size(path), Limit);

  std::filesystem::resize_file(path, Limit + 1);
  Tools::WriteText("first");
  Tools::WriteText("second");
  EXPECT_THAT(TextsIn(path), ElementsAre("first", "second"));
}

TEST_F(PlayerLog, StartsAfreshAfterItIsClearedOrDeleted) {
  Tools::ClearLog();
  const std::string path = UseLog("x");
  Tools::ClearLog();
  EXPECT_FALSE(FileExists(path));

  Tools::WriteText("old");
  Tools::ClearLog();
  EXPECT_THAT(TextsIn(path), IsEmpty());
  Tools::WriteText("new");
  EXPECT_THAT(TextsIn(path), ElementsAre("new"));

  std::filesystem::remove(path);
  Tools::WriteText("newer");
  EXPECT_THAT(TextsIn(path), ElementsAre("newer"));
}

TEST_F(PlayerLog, LosesOnlyTheLinesForWhichItCannotBeOpened) {
  const std::string path = UseLog("/later/x");
  const auto mirror = MirrorEngineLog();
  Tools::WriteText("lost");
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [ToolsCSAOT] Failed to create StreamWriter: Cannot open")));
  CreateFolders(DataFolder() / "later");
  Tools::WriteText("kept");
  EXPECT_THAT(TextsIn(path), ElementsAre("kept"));
}

TEST_F(PlayerLog, AFullDiskCostsOnlyTheLineThatDidNotFit) {
  const std::string path = UseLog("x");
  Tools::WriteText("before");
  {
    const auto full = Testing::LimitFileSize(std::filesystem::file_size(path) + 5);
    EXPECT_THROW(Tools::WriteText("torn"), IoError);
  }
  Tools::WriteText("after");
  EXPECT_THAT(TextsIn(path), ElementsAre("before", "after"));
}

TEST_F(PlayerLog, ALineThatAProcessWasKilledInsideCostsOnlyThatLine) {
  for (const bool restarted : {true, false}) {
    const std::string name = restarted ? "restarted" : "open";
    const std::string path = UseLog(name);
    Tools::WriteText("whole");
    const std::string torn = Tools::EncodeString("cut short").substr(0, 5);
    File(path, File::Mode::Append).Write(AsBytes(torn));  // What a process killed in the middle of its line left.
    if (restarted) UseLog(name);                          // As the next start does.
    Tools::WriteText("next");
    const auto lines = LinesIn(path);
    ASSERT_THAT(lines, SizeIs(3)) << name;
    EXPECT_EQ(TextOf(lines[0]), "whole");
    EXPECT_EQ(lines[1], torn);
    EXPECT_EQ(TextOf(lines[2]), "next");
  }
}

TEST_F(PlayerLog, ThreeProcessesAcrossTheSizeLimitEmptyItOnce) {
  const std::string path = UseLog("x");
  Testing::PutFile(path, std::string(10'485'760, 'A') + '\n');
  std::array<int, 2> go{};
  ASSERT_EQ(pipe(go.data()), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      Tools::SetPlayerLogFile("x");
      char ignored = 0;
      (void)::read(go[0], &ignored, 1);  // Which returns once the pipe closes, for all three at once.
      Tools::WriteText(Format("process {}", i));
      _exit(0);
    }
    children.push_back(child);
  }
  close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
  }
  EXPECT_THAT(TextsIn(path), UnorderedElementsAre("process 0", "process 1", "process 2"));
}

TEST_F(PlayerLog, CanBeNamedWhileTheProcessExits) {
  const std::filesystem::path report = Scratch() / "report";
  const pid_t child = fork();
  if (child == 0) {
    // The exit may come before a sanitizer that has found a fault on the thread fails the process, but not before the
    // start of its report.
    dup2(open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    std::atomic<bool> named = false;
    std::thread([&named] {
      while (true) Tools::SetPlayerLogFile("a name longer than any small string"), named = true;
    }).detach();
    while (!named) std::this_thread::yield();
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadTextFile(report), "");
}

struct Letter {
  std::string from = "player@example.org";
  std::string to = "support@example.org";
  std::string password = "pass word";
  std::string title = "Title";
  std::string content;
  std::string host = "127.0.0.1";
  bool ssl = true;
  std::optional<std::string> path;
  std::string cc;
};

class PlayerMail : public PlayerLog {
 protected:
  static std::string Send(const SmtpServer& server, const Letter& letter = {}) {
    return Tools::SendMail(letter.from, letter.to, letter.password, letter.title, letter.content, letter.host,
                           server.Port(), letter.ssl, letter.path, letter.cc);
  }
};

TEST_F(PlayerMail, ArrivesWholeOverTlsAndThenEmptiesTheLog) {
  const SmtpServer server;
  server.Trust();
  const std::string path = UseLog("/玩家 \"7\"");
  for (int i = 0; i < 2000; ++i) Tools::WriteText("a step of the player");
  const Bytes written = ReadFile(path);
  const std::string title =
      "日志：a title that is far too long for one line, 所以它被分成好几段，每一段都是完整的字 😀";
  const std::string content = "<p>你好</p>\r\n.\r\n" + std::string(2000, 'x');

  ASSERT_EQ(Send(server, {.to = "a@example.org, \"Lee, @安\" <b@example.org>",
                          .title = title,
                          .content = content,
                          .cc = "c@example.org <c@example.org>"}),
            "1");

  const auto events = server.Events();
  ASSERT_THAT(events, SizeIs(2));
  EXPECT_EQ(events[0], (Json{{"login", "player@example.org"}, {"secured", true}}));
  const Json& mail = events[1];
  EXPECT_EQ(mail.at("sender"), "player@example.org");
  EXPECT_EQ(mail.at("recipients"), Json::array({"a@example.org", "b@example.org", "c@example.org"}));
  const Json& headers = mail.at("headers");
  EXPECT_EQ(headers.at("From"), "player@example.org");
  EXPECT_EQ(headers.at("To"), "a@example.org, \"Lee, @安\" <b@example.org>");
  EXPECT_EQ(headers.at("Cc"), "\"c@example.org\" <c@example.org>");
  EXPECT_EQ(headers.at("Subject"), title);
  EXPECT_EQ(mail.at("body"), Json::array({"text/html", content}));
  EXPECT_EQ(mail.at("attachments"),
            Json::array({{"玩家 \"7\"_log.txt-s", "application/octet-stream", ToHex(written)}}));

  EXPECT_EQ(ReadFile(path + "-s"), written);
  Tools::WriteText("next");
  EXPECT_THAT(TextsIn(path), ElementsAre("next"));
  EXPECT_THAT(log.Take(), ElementsAre("E [ToolsCSAOT] " + path));
}

TEST_F(PlayerMail, AFailedSendKeepsTheLogForTheRetry) {
  const SmtpServer server;
  server.Trust();
  const std::string path = UseLog("x");
  Tools::WriteText("evidence");
  const Bytes written = ReadFile(path);

  for (const auto& [letter, reason] : {std::pair{Letter{.password = "wrong pass word"}, "Login denied"},
                                       {Letter{.cc = "nobody@example.org"}, "550 No such user"},
                                       {Letter{.title = "big"}, "552 Message too big"},
                                       {Letter{.title = "spam"}, "554-Refused 554 as spam"}}) {
    EXPECT_THAT(Send(server, letter), AllOf(HasSubstr(reason), Not(HasSubstr("pass word"))));
  }
  EXPECT_THAT(log.Take(), Each(Not(HasSubstr("pass word"))));

  EXPECT_EQ(Send(server), "1");
  EXPECT_EQ(server.Events().back().at("attachments").at(0).at(2), ToHex(written));
}

TEST_F(PlayerMail, EmptiesTheLogOnlyIfItWasAttached) {
  const SmtpServer server("");
  const auto attachmentsAfter = [&](std::optional<std::string> path) {
    EXPECT_EQ(Send(server, {.ssl = false, .path = std::move(path)}), "1");
    return server.Events().back().at("attachments");
  };
  EXPECT_THAT(attachmentsAfter(std::nullopt), IsEmpty());
  EXPECT_THAT(log.Take(), IsEmpty());

  const std::string path = UseLog("/x");
  Tools::WriteText("kept");
  const std::string other = Scratch() / "other";
  EXPECT_THAT(attachmentsAfter(other), IsEmpty());
  EXPECT_THAT(log.Take(), ElementsAre("E [ToolsCSAOT] " + other, "E [ToolsCSAOT] Not exist"));
  Testing::PutFile(other, "");
  EXPECT_EQ(attachmentsAfter(other), Json::array({{"other-s", "application/octet-stream", ""}}));
  EXPECT_THAT(TextsIn(path), ElementsAre("kept"));

  attachmentsAfter(DataFolder() / "." / "x_log.txt");
  EXPECT_THAT(TextsIn(path), IsEmpty());
}

TEST_F(PlayerMail, RemovesOnlyTheLinesThatItSent) {
  const std::string path = UseLog("x");
  for (const auto [endsInsideALine, clearedMeanwhile] : {std::pair{false, false}, {false, true}, {true, false}}) {
    // A mirrored line of the mail's own would come first, and end what a crash left before the snapshot.
    const Disposable mirror = endsInsideALine ? Disposable() : MirrorEngineLog();
    const SmtpServer server("");
    if (endsInsideALine) {
      Testing::PutFile(path, "c2VudA");  // What a crash left.
      UseLog("x");                       // As the next start does.
    } else {
      Tools::WriteText("sent");
    }
    auto answer = std::async(std::launch::async, [&] { return Send(server, {.title = "held", .ssl = false}); });
    StepUntil([&] { return server.Events().size() == 2; });
    if (clearedMeanwhile) Tools::ClearLog();

    std::vector<std::string> later;
    const auto write = [&] { Tools::WriteText(later.emplace_back(std::to_string(later.size()))); };
    for (int i = 0; i < 100; ++i) write();
    server.Release();
    StepUntil([&] { return write(), answer.wait_for(0s) == std::future_status::ready; });
    write();
    EXPECT_EQ(answer.get(), "1");
    EXPECT_EQ(TextsIn(path), later);
    Tools::ClearLog();
  }
}

TEST_F(PlayerMail, RemovesTheDraftsThatKilledMailsLeftOfTheLogAndItsSnapshot) {
  const SmtpServer server("");
  const std::string path = UseLog("/x");
  Tools::WriteText("sent");
  const std::vector<std::string> killed{path + ".0badf00d.draft", path + "-s.0badf00d.draft"};
  for (const auto& draft : killed) Testing::PutFile(draft, "half");
  Testing::PutFile(DataFolder() / "deck.draft", "mine");  // The game's own.

  ASSERT_EQ(Send(server, {.ssl = false}), "1");
  for (const auto& draft : killed) EXPECT_FALSE(FileExists(draft)) << draft;
  EXPECT_EQ(ReadTextFile(DataFolder() / "deck.draft"), "mine");
}

TEST_F(PlayerMail, TwoMailsInFlightRemoveEachSentLineOnce) {
  const std::string path = UseLog("x");
  for (const bool olderFirst : {true, false}) {
    const SmtpServer older("");
    const SmtpServer newer("");
    const auto sendHeld = [&](const SmtpServer& server) {
      auto answer = std::async(std::launch::async, [&] { return Send(server, {.title = "held", .ssl = false}); });
      StepUntil([&] { return server.Events().size() == 2; });
      return answer;
    };
    Tools::WriteText("in both");
    auto olderAnswer = sendHeld(older);
    Tools::WriteText("in the newer");
    auto newerAnswer = sendHeld(newer);
    Tools::WriteText("in neither");
    const auto answer = [](const SmtpServer& server, std::future<std::string>& sent) {
      server.Release();
      EXPECT_EQ(sent.get(), "1");
    };
    olderFirst ? answer(older, olderAnswer) : answer(newer, newerAnswer);
    olderFirst ? answer(newer, newerAnswer) : answer(older, olderAnswer);
    EXPECT_THAT(TextsIn(path), ElementsAre("in neither")) << olderFirst;
    Tools::ClearLog();
  }
}

TEST_F(PlayerMail, HoldsTheLogOnlyToAddWhatWasWrittenWhileItCopiedTheRest) {
  const SmtpServer server("");
  const std::string path = UseLog("x");
  for (int i = 0; i < 5000; ++i) Tools::WriteText("sent");
  auto answer = std::async(std::launch::async, [&] { return Send(server, {.title = "held", .ssl = false}); });
  StepUntil([&] { return server.Events().size() == 2; });
  Tools::WriteText("kept");
  const std::uint64_t kept = std::filesystem::file_size(path) - std::filesystem::file_size(path + "-s");

  File other(path, File::Mode::Append);
  other.Lock();  // Another process, in the middle of its line.
  server.Release();
  // The mail has copied what stays while the other holds the log.
  StepUntil([&] {
    for (const auto& entry : std::filesystem::directory_iterator(Scratch())) {
      const std::string name = entry.path().string();
      if (name.starts_with(path + ".") && name.ends_with(".draft") && entry.file_size() == kept) return true;
    }
    return false;
  });
  other.Write(AsBytes(Tools::EncodeString("12:00:00 the other's") + '\n'));
  other.Unlock();
  EXPECT_EQ(answer.get(), "1");
  EXPECT_THAT(TextsIn(path), ElementsAre("kept", "the other's"));
}

// Another process of the app, which writes "other 0", "other 1" and so on until `stop` closes, and then "other last".
pid_t StartOtherWriter(std::array<int, 2> ready, std::array<int, 2> stop) {
  const pid_t child = fork();
  if (child != 0) {
    close(ready[1]);
    close(stop[0]);
    return child;
  }
  close(ready[0]);
  close(stop[1]);  // So that the pipe closes when the test ends, whichever way.
  Tools::SetPlayerLogFile("x");
  int count = 0;
  const auto write = [&](const std::string& text) { Tools::WriteText(text), ++count; };
  pollfd stopped{.fd = stop[0], .events = POLLIN};
  while (count < 20'000 && poll(&stopped, 1, 0) == 0) {
    write(Format("other {}", count));
    if (count == 100) (void)::write(ready[1], "!", 1);
  }
  poll(&stopped, 1, -1);
  write("other last");
  _exit(0);
}

TEST_F(PlayerMail, TwoProcessesOnOneLogBothKeepTheirLinesAcrossItsMail) {
  const SmtpServer server("");
  const std::string path = UseLog("x");
  std::array<int, 2> ready{};
  std::array<int, 2> stop{};
  ASSERT_EQ(pipe(ready.data()), 0);
  ASSERT_EQ(pipe(stop.data()), 0);
  const pid_t other = StartOtherWriter(ready, stop);
  ASSERT_GT(other, 0);
  pollfd started{.fd = ready[0], .events = POLLIN};
  ASSERT_EQ(poll(&started, 1, 30'000), 1) << "The other process has not begun to write.";

  for (int i = 0; i < 10; ++i) Tools::WriteText(Format("own {}", i));
  ASSERT_EQ(Send(server, {.ssl = false}), "1");
  for (int i = 10; i < 20; ++i) Tools::WriteText(Format("own {}", i));
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_EQ(status, 0);
  Tools::WriteText("own 20");  // With those of its lines that waited while the other held the file, if any did.

  std::vector<std::string> texts = TextsIn(path + "-s");
  const std::vector<std::string> kept = TextsIn(path);
  EXPECT_THAT(kept, AllOf(Contains("own 20"), Contains("other last")));
  texts.insert(texts.end(), kept.begin(), kept.end());
  std::vector<std::string> own;
  std::vector<std::string> others;
  for (const std::string& text : texts) (text.starts_with("own") ? own : others).push_back(text);
  ASSERT_THAT(others, SizeIs(Gt(100)));
  for (std::size_t i = 0; i + 1 < others.size(); ++i) ASSERT_EQ(others[i], Format("other {}", i)) << "It lost one.";
  EXPECT_EQ(others.back(), "other last");
  ASSERT_THAT(own, SizeIs(21));
  for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i], Format("own {}", i));
}

TEST_F(PlayerMail, WritersEmptyingsMailsAndAnotherProcessTogetherNeitherHangNorRace) {
  const SmtpServer server("");
  const std::string path = UseLog("x");
  Tools::WriteText("first");
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1500; ++i) Tools::WriteText(Format("w{} {}", t, i));
    });
  }
  threads.emplace_back([&] {
    while (!stop) {
      Tools::ClearLog();
      std::this_thread::sleep_for(1ms);
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      {
        File other(path, File::Mode::Append);
        other.Lock();  // Another process, in its turn.
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  threads.emplace_back([&] {
    while (!stop) EXPECT_EQ(Send(server, {.ssl = false}), "1");
  });
  for (int t = 0; t < 4; ++t) threads[t].join();
  stop = true;
  for (std::size_t t = 4; t < threads.size(); ++t) threads[t].join();
  Tools::WriteText("last");
  EXPECT_EQ(TextsIn(path).back(), "last");
}

TEST_F(PlayerMail, ThePasswordGoesOnlyToAServerThatProvesWhoItIs) {
  const SmtpServer withoutTls("");
  const SmtpServer untrusted;
  const SmtpServer certifiedAsAnother("192.0.2.1");
  certifiedAsAnother.Trust();
  for (auto [server, reason] : {std::pair{&withoutTls, "STARTTLS"},
                                {&untrusted, "self-signed certificate"},
                                {&certifiedAsAnother, "subject name"}}) {
    EXPECT_THAT(Send(*server), HasSubstr(reason));
    EXPECT_THAT(server->Events(), IsEmpty()) << reason;
  }
}

TEST_F(PlayerMail, NoArgumentCanAddAHeaderOrACommand) {
  const SmtpServer server;
  server.Trust();
  for (const std::string& address :
       {"a@example.org\r\nRCPT TO:<b@example.org>"s, "a@example.org\n"s, "A\rBcc: b <a@example.org>"s,
        "<a@example.org> SIZE=1"s, "a@example.org\0b"s, "\"A <a@example.org>"s, "a@example.org,"s, "a@b@c"s, "a@"s,
        "plain"s, "Ann <a@example.org>; Bob <b@example.org>"s, "\"A\" <a@example.org> \"B\" <b@example.org>"s,
        "a@example.org; Bob <b@example.org>"s, "\xFF@example.org"s, " "s}) {
    for (const Letter& letter : {Letter{.from = address}, Letter{.to = address}, Letter{.cc = address}}) {
      EXPECT_EQ(Send(server, letter), "The text is not a valid mail address.") << address;
    }
  }
  for (const char* host : {"trusted.example@127.0.0.1", "127.0.0.1/\r\nQUIT"}) {
    EXPECT_EQ(Send(server, {.host = host}), "The SMTP host is not valid.") << host;
  }
  EXPECT_EQ(Send(server, {.host = ""}), "No SMTP host is configured.");
  EXPECT_THAT(Tools::SendMail("a@b", "c@d", "", "", "", "127.0.0.1", 65'536), HasSubstr("port"));
  EXPECT_THAT(server.Events(), IsEmpty());

  const std::string title = "Hi\r\nBcc: b@example.org\r\n\r\n.\r\nQUIT";
  ASSERT_EQ(Send(server, {.title = title + "\xFF"}), "1");
  const Json headers = server.Events().back().at("headers");
  EXPECT_EQ(headers.at("Subject"), title + "\uFFFD");
  EXPECT_FALSE(headers.contains("Bcc"));
}

TEST(SmtpClient, ASilentServerEndsInATimeOut) {
  const auto neverGreeting = Testing::Peer::Tcp();
  neverGreeting.Listen();
  const SmtpServer silentAfterTheMail("");

  const Mail mail{.from = MailAddress::Parse("a@b"), .to = MailAddress::ParseList("c@d"), .subject = "silence"};
  for (const int port : {neverGreeting.Port(), silentAfterTheMail.Port()}) {
    const SmtpClient client({"127.0.0.1", port, false, "a@b", "pass word", 1s});
    EXPECT_ERROR(client.Send(mail), IoError, HasSubstr("Timeout was reached"));
  }
}

}  // namespace
}  // namespace Assets::AOTScript
