#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <tuple>

#include "core/app_const.h"
#include "core/game_log.h"
#include "core/tools_cs_aot.h"
#include "platform/base/crypto.h"
#include "platform/base/format.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Tools = ToolsCSAOT;
using Texts = std::vector<std::string>;

constexpr auto Md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";

class ToolsData : public Testing::EngineTest {
 protected:
  ToolsData() { Logging::LogSettings::SetCategories(Logging::LogCategory::All); }
};

TEST_F(ToolsData, OnlyErrorsAreLoggedWithoutShowLog) {
  for (const bool show : {false, true}) {
    AppConst::ShowLog = show;
    Tools::Log("a");
    Tools::LogWarning("b");
    Tools::LogError("c");
  }
  EXPECT_THAT(log.Take(), ElementsAre("E [ToolsCSAOT] c", "L [ToolsCSAOT] a", "W [ToolsCSAOT] b", "E [ToolsCSAOT] c"));
}

TEST(ToolsTime, TimeStampIsTheNearestSecond) {
  const std::int64_t before = Tools::GetMSTime();
  const std::int64_t stamp = Tools::GetTimeStamp();
  const std::int64_t after = Tools::GetMSTime();
  EXPECT_THAT(stamp * 1000, AllOf(Ge(before - 500), Le(after + 500)));
  EXPECT_NEAR(stamp, std::time(nullptr), 60);
}

TEST(ToolsTime, TimesAreShownInTheLocalZone) {
  setenv("TZ", "CST-8", 1);
  tzset();
  for (auto [seconds, text] : {std::pair{"0", "1970-01-01 08:00:00"},
                               {" +1709222399\n", "2024-02-29 23:59:59"},
                               {"-62135596800", "0001-01-01 08:00:00"}}) {
    EXPECT_EQ(Tools::LongDateTimeToDateTimeString(seconds), text);
  }
  const auto thisMinute = [] {
    return Tools::LongDateTimeToDateTimeString(std::to_string(Tools::GetMSTime() / 1000)).substr(5, 11);
  };
  const std::string before = thisMinute();
  const std::string now = Tools::GetNowTime();
  EXPECT_THAT(now, AnyOf(before, thisMinute()));
}

TEST(ToolsTime, TheCalendarEndsWhereTheLocalZoneShowsItsFirstAndLastSecond) {
  for (auto [zone, seconds, text] : {std::tuple{"CST-8", "253402271999", "9999-12-31 23:59:59"},
                                     {"CST-8", "253402272000", ""},
                                     {"CST-8", "-62135596801", "0001-01-01 07:59:59"},
                                     {"EST5", "253402318799", "9999-12-31 23:59:59"},
                                     {"EST5", "-62135578800", "0001-01-01 00:00:00"},
                                     {"EST5", "-62135578801", ""}}) {
    setenv("TZ", zone, 1);
    tzset();
    if (*text) {
      EXPECT_EQ(Tools::LongDateTimeToDateTimeString(seconds), text) << zone;
    } else {
      EXPECT_THROW(Tools::LongDateTimeToDateTimeString(seconds), ArgumentOutOfRangeError) << zone << " " << seconds;
    }
  }
}

TEST(ToolsTime, BadSecondsAreRefused) {
  for (const char* text : {"", "+", "1.5", "12a", "+-1", "1 2", "\xFF"}) {
    EXPECT_THROW(Tools::LongDateTimeToDateTimeString(text), FormatError) << text;
  }
  EXPECT_THROW(Tools::LongDateTimeToDateTimeString("9223372036854775808"), OverflowError);
  EXPECT_THROW(Tools::LongDateTimeToDateTimeString("-9223372036854775808"), ArgumentOutOfRangeError);
  EXPECT_THROW(Tools::LongDateTimeToDateTimeString("253402300800"), ArgumentOutOfRangeError);
}

TEST_F(ToolsData, DigestsAreMd5AlsoOfALargeReadOnlyFile) {
  EXPECT_EQ(Tools::EncryptWithMD5("abc"), Md5OfAbc);
  EXPECT_EQ(Tools::md5Bytes({}), "d41d8cd98f00b204e9800998ecf8427e");

  const auto path = Scratch() / "large";
  Testing::PutFile(path, std::string(1'000'000, 'a'));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(Tools::md5file(path), "7707d6ae4e027c70eea2a935c2296f21");

  EXPECT_EQ(Tools::md5file(Scratch()), std::nullopt);
  EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [ToolsCSAOT] md5file() fail, error:Cannot read")));
}

TEST_F(ToolsData, DataFileDigestFallsBackByPlatform) {
  Testing::PutFile(DataFolder().string() + "data/downloaded", "abc");
  Testing::PutFile(ClientFolder().string() + "!assets/StreamingAssets/data/packaged", "abc");
  EXPECT_EQ(Tools::GetMD5("downloaded"), Md5OfAbc);
  EXPECT_EQ(Tools::GetMD5("packaged"), std::nullopt);

  ChangeSettings([](HostSettings& host) { host.platform = Platform::IPhone; });
  EXPECT_EQ(Tools::GetMD5("packaged"), "");

  ChangeSettings([](HostSettings& host) { host.platform = Platform::Android; });
  EXPECT_EQ(Tools::GetMD5("packaged"), Md5OfAbc);
  EXPECT_THAT(log.Take(), ElementsAre(Format("L [ToolsCSAOT] {}", Md5OfAbc)));
  EXPECT_EQ(Tools::GetMD5("missing"), std::nullopt);
}

TEST_F(ToolsData, AesAgreesWithKnownAnswers) {
  for (auto [rawKey, cipherText] : {std::pair{"0123456789abcdef", "Q77h59C/uFmbo8KhQvwO2A=="},
                                    {"0123456789abcdef01234567", "+Rt843ZTrsM8iXkpNLV7UA=="},
                                    {"0123456789abcdef0123456789abcdef", "dnzGMXfzcGl+tuqp8YGy9Q=="}}) {
    const std::string key = ToBase64(AsBytes(rawKey));
    EXPECT_EQ(Tools::AesEncryptor_Base64("你好, world", key), cipherText);
    EXPECT_EQ(Tools::AesDecryptor_Base64(cipherText, key), "你好, world");
    EXPECT_EQ(Tools::AesDecryptor_Base64(*Tools::AesEncryptor_Base64("", key), key), "");
    EXPECT_EQ(Tools::AesDecryptor_Base64(*Tools::AesEncryptor_Base64("a\xFF", key), key), "a\uFFFD");
  }
}

TEST_F(ToolsData, AesFailuresAreLoggedAndGiveNone) {
  const std::string key = ToBase64(Bytes(16));
  const std::string shortKey = ToBase64(Bytes(15));
  for (const std::string& badKey : Texts{shortKey, "not Base64!", ""}) {
    EXPECT_EQ(Tools::AesEncryptor_Base64("text", badKey), std::nullopt);
    EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [ToolsCSAOT] AESEN转换错误:")));
  }
  for (auto [cipherText, usedKey] : {std::pair{"Q77h59C/uFmbo8KhQvwO2A==", key},
                                     {"Q77h59C/uFmbo8KhQvwO2A==", shortKey},
                                     {"AAAA", key},
                                     {"?", key}}) {
    EXPECT_EQ(Tools::AesDecryptor_Base64(cipherText, usedKey), std::nullopt) << cipherText;
    EXPECT_THAT(log.Take(), ElementsAre(StartsWith("E [ToolsCSAOT] AESDE转换错误:")));
  }
}

TEST_F(ToolsData, ChecksumMaskAndProvisionedBytesKeepTheirValues) {
  EXPECT_EQ(Tools::GetCRC("abc"), 294);
  EXPECT_EQ(Tools::GetCRC("中"), 585);
  EXPECT_EQ(Tools::GetCRC(std::string(8'421'505, '\xFF')), -2'147'483'521);
  EXPECT_EQ(Tools::OneByOneNegation(Bytes{0x00, 0x5A, 0xFF}), (Bytes{0xFF, 0xA5, 0x00}));
  EXPECT_EQ(ToHex(Tools::GetByte()), "9c1be07a44d3f2186a0e5b7dc3294f61");
  EXPECT_THAT(log.Take(), ElementsAre("E [ToolsCSAOT] 16", "E [ToolsCSAOT] 16"));
}

TEST(ToolsNumbers, ToInteggerTruncatesAndSaturates) {
  using Limits = std::numeric_limits<std::int32_t>;
  for (auto [value, integer] :
       {std::pair{2.9F, 2}, {-2.9F, -2}, {2147483648.0F, Limits::max()}, {-INFINITY, Limits::min()}, {NAN, 0}}) {
    EXPECT_EQ(Tools::ToIntegger(value), integer) << value;
  }
}

TEST(ToolsNumbers, OrderInvertsItsTens) {
  for (auto [order, result] :
       {std::pair{0, 90}, {9, 99}, {10, 80}, {25, 75}, {123, -27}, {-15, 85}, {2'147'483'647, -2'147'483'543}}) {
    EXPECT_EQ(Tools::GetOrderByOrder(order), result) << order;
  }
}

TEST(ToolsNumbers, AnglesAreWholeDegreesAndEveryVerticalIsNinety) {
  EXPECT_EQ(Tools::PosToAngle(0, 1, 0, 1), 45);
  EXPECT_EQ(Tools::PosToAngle(0, 5, 0, 0), 0);
  EXPECT_EQ(Tools::PosToAngle(1, -3, 2, 5), 37);
  for (int tenths = 1; tenths < 100; ++tenths) EXPECT_EQ(Tools::PosToAngle(2, 2, 0, tenths / 10.0F), 90) << tenths;
  EXPECT_THAT(Tools::PosToAngle(1, 1, 2, 2), IsNan());
}

TEST(ToolsNumbers, ChineseNumeralsSpeakZerosAndUnitsAsPeopleDo) {
  for (auto [number, text] : {std::pair<std::uint32_t, const char*>{0, "零"},
                              {1, "一"},
                              {10, "十"},
                              {12, "十二"},
                              {20, "二十"},
                              {100, "一百"},
                              {1010, "一千零一十"},
                              {10'000, "一万"},
                              {100'015, "十万零一十五"},
                              {10'001'000, "一千万一千"},
                              {100'000'000, "一亿"},
                              {100'000'001, "一亿零一"},
                              {100'010'000, "一亿零一万"},
                              {110'000'000, "一亿一千万"},
                              {1'000'100'000, "十亿零一十万"},
                              {4'294'967'295, "四十二亿九千四百九十六万七千二百九十五"}}) {
    EXPECT_EQ(Tools::ParseNumbers(number), text);
  }
}

TEST(ToolsNumbers, IdentityNumbersMustPassEveryCheck) {
  for (const char* id : {"11010519491231002X", "11010519491231002x", "440304200002290014"}) {
    EXPECT_TRUE(Tools::CheckIDCard18(id)) << id;
  }
  for (auto [id, flaw] : {std::pair{"440304200002290015", "check character"},
                          {"4403042000022900144", "one digit more"},
                          {"44030420000229001", "one digit less"},
                          {"990304200002290011", "region"},
                          {"440304190002290018", "no leap year"},
                          {"440304200013010014", "month"},
                          {"440304000001010010", "year 0"},
                          {"1x0105194912310021", "letter"},
                          {"+40304200002290014", "sign"},
                          {"", "empty"}}) {
    EXPECT_FALSE(Tools::CheckIDCard18(id)) << flaw;
  }
}

TEST(ToolsText, TrimEnterLineDropsWholeCharactersAndWidensEscapes) {
  EXPECT_EQ(Tools::TrimEnterLine(R"([a\nb])"), R"(a \r\n b)");
  EXPECT_EQ(Tools::TrimEnterLine("“a\nb😀"), "a\nb");
  EXPECT_EQ(Tools::TrimEnterLine("😀\xFF"), "");
  for (const char* text : {"", "a", "中", "😀"}) EXPECT_THROW(Tools::TrimEnterLine(text), ArgumentOutOfRangeError);
}

TEST(ToolsText, MatchersFindWhatStandsInTheirBrackets) {
  EXPECT_EQ(Tools::Match("f(a) g(b(c)) h()"), (Texts{"a", "bc"}));
  EXPECT_EQ(Tools::Match(")(() (\n中) (open"), (Texts{"", "\n中"}));
  EXPECT_EQ(Tools::MatchPos("{}{(x)}"), Texts{"(x)"});
  EXPECT_EQ(Tools::MatchMid("[1][2,3]"), (Texts{"1", "2,3"}));
  EXPECT_EQ(Tools::Match(std::string(4'000'000, '(')), Texts{});  // Would outlast the test if the scan were quadratic.
}

TEST(ToolsText, SplitCountsFromOneAndKeepsEmptyParts) {
  EXPECT_EQ(Tools::Split("a::b::::c:d::", "::"), (Texts{"", "a", "b", "", "c:d", ""}));
  EXPECT_EQ(Tools::Split("abc", ","), (Texts{"", "abc"}));
  EXPECT_EQ(Tools::Split("abc", ""), (Texts{"", "abc"}));
}

}  // namespace
}  // namespace Assets::AOTScript
