/*
 * Checks the base library through its public functions: error texts, type names, type-erased
 * pointers, Unicode text, JSON, files, cryptography and URIs. The tests share no state and can run
 * in any order. The JSON tests use one sample record, which lists its members to a visitor, so
 * that a single list serves both reading and writing. The file tests each work in a temporary
 * folder of their own. Many cases are tables of inputs that sit right at a limit, with the
 * expected message or value beside them.
 */
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "platform/base/any_shared.h"
#include "platform/base/crypto.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/base/text.h"
#include "platform/base/type_name.h"
#include "platform/base/uri.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;

TEST(Error, FullTextAddsKindOriginAndCauses) {
  // An error can carry a cause as an exception pointer. The short message leaves the cause out,
  // and the full text adds it after the error's own origin.
  const auto cause = std::make_exception_ptr(ArgumentOutOfRangeError("Too big.", "size", 7));
  const auto error = std::make_exception_ptr(IoError("No room.", cause));
  EXPECT_EQ(MessageOf(error), "No room.");
  EXPECT_THAT(FullTextOf(error), MatchesRegex("IoError: No room.\n  at .*base_test.cpp:[0-9]+\n"
                                              "caused by ArgumentOutOfRangeError: Too big.\n  parameter size = 7\n.*"));
  // A thrown value that is no exception object, here an int, has no message to show and gets a
  // fixed text.
  EXPECT_EQ(FullTextOf(std::make_exception_ptr(42)), "Unknown error.");
}

TEST(Error, AHandlerAddsWhereTheErrorPassedAndLeavesAForeignOneAsItIs) {
  // Stands for one handler on the way up: it rethrows, adds its place to the error in flight and
  // hands the same error on.
  const auto pass = [](const std::exception_ptr& error, const char* place) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      AddPlaceToCurrentError([place] { return std::string(place); });
      // A callback that throws adds nothing and does not replace the error in flight: the expected
      // text below has no trace of "No place."
      AddPlaceToCurrentError([]() -> std::string { throw IoError("No place."); });
      return std::current_exception();
    }
  };
  // The exception pointer holds a copy of this object. The places go to that copy, which is why
  // this one still has none at the end.
  IoError copied("No room.", std::make_exception_ptr(InvalidDataError("Bad.")));
  // The inner call runs first, so the places read from the innermost handler outwards.
  const auto error = pass(pass(std::make_exception_ptr(copied), "in Title of 'Login/Title'"), "in the opening");
  EXPECT_THAT(FullTextOf(error), MatchesRegex("IoError: No room.\n  at .*base_test.cpp:[0-9]+\n"
                                              "  in Title of 'Login/Title'\n  in the opening\n"
                                              "caused by InvalidDataError: Bad.\n.*"));
  EXPECT_THAT(copied.Places(), IsEmpty());
  EXPECT_EQ(FullTextOf(pass(std::make_exception_ptr(42), "here")), "Unknown error.");
}

// Only the namespace of the outer name goes. A cut at the last "::" would leave "Error>".
TEST(TypeName, ShortNameKeepsTemplateArgumentsWhole) {
  EXPECT_EQ(ShortTypeName(typeid(Task<Error>)), "Task<Ovra::Error>");
}

TEST(AnyShared, FindsEveryBaseWhereverItLies) {
  const auto stream = std::make_shared<std::stringstream>();  // It has a second base, and a virtual one.
  // The pointer goes in as an ostream, yet the stringstream is found: the search goes by the
  // object's real type, not by the type it was stored as.
  const AnyShared any(std::shared_ptr<std::ostream>{stream});
  EXPECT_EQ(any.As<std::stringstream>(), stream);
  // The ostream part does not begin where the whole object does, so the pointer must be adjusted.
  // Comparing raw addresses checks that.
  EXPECT_EQ(any.As<std::ostream>().get(), static_cast<std::ostream*>(stream.get()));
  EXPECT_EQ(any.As<const std::ios_base>().get(), static_cast<std::ios_base*>(stream.get()));
  // An ostringstream is a sibling of the object's type and not one of its bases, so the result is
  // empty.
  EXPECT_FALSE(any.As<std::ostringstream>());
}

TEST(Text, TrimsUnicodeWhiteSpaceAndSurvivesInvalidBytes) {
  // The byte order mark U+FEFF does not count as white space and stays. Invalid bytes pass through
  // Trim unchanged, whereas ToLower below turns them into U+FFFD.
  for (auto [text, trimmed] : {std::pair{"\u3000\t a b\u00a0\r\n", "a b"},
                               {" \u2028", ""},
                               {"\uFEFFa ", "\uFEFFa"},
                               {" \xFF\xE4\xB8 ", "\xFF\xE4\xB8"}}) {
    EXPECT_EQ(Trim(text), trimmed);
  }
  EXPECT_EQ(ToLower("ÀΣ\xFF"), "àσ\uFFFD");
}

TEST(Text, ConvertsBetweenUtf8AndUtf16) {
  EXPECT_EQ(ToUtf16("a中😀\x80"), u"a中😀\uFFFD");
  // The emoji lies outside the basic plane and takes two UTF-16 units, so the count is 1 + 1 + 2.
  EXPECT_EQ(Utf16Length("a中😀"), 4U);
  EXPECT_EQ(ToUtf8(std::u16string(u"😀") + char16_t{0xD83D}), "😀\uFFFD");
}

TEST(Text, TellsValidUtf8AndShowsTheBytesOfTheRest) {
  EXPECT_TRUE(IsValidUtf8("a中😀\uFFFF"));
  // In order: overlong forms of two and three bytes, an encoded surrogate, a value above U+10FFFF,
  // a character cut short and a lone continuation byte.
  for (const char* text : {"\xC0\x80", "\xE0\x80\x80", "\xED\xB0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80"}) {
    EXPECT_FALSE(IsValidUtf8(text)) << EscapeInvalidUtf8(text);
    EXPECT_ERROR(ToJsonText(Json(text)), JsonError, "the text is not UTF-8");
  }
  EXPECT_EQ(EscapeInvalidUtf8("中\xE4\xB8!"), R"(中\xE4\xB8!)");
  EXPECT_EQ(ToValidUtf8("a中😀\uFFFF"), "a中😀\uFFFF");
  // Each invalid byte gets its own U+FFFD, so the two bytes of the cut character become two marks
  // and not one.
  EXPECT_EQ(ToValidUtf8("中\xE4\xB8!\xC0\x80"), "中\uFFFD\uFFFD!\uFFFD\uFFFD");
}

TEST(Text, ParsesDigitsOnly) {
  // A leading zero does not mean octal.
  EXPECT_EQ(ParseDigits<int>("012"), 12);
  // The last text is one more than the largest int: overflow is refused, not wrapped.
  for (const char* text : {"", " 1", "+1", "-1", "1a", "2147483648"}) EXPECT_FALSE(ParseDigits<int>(text)) << text;
}

// The defaults differ from zero and empty, so a test can tell a member that was left alone from
// one that was cleared.
struct Record {
  int count = 3;
  float ratio = 0.8F;
  std::vector<std::string> names{"a"};
  std::map<std::string, std::uint8_t> levels;

  // The order of these calls is the order of the members in the written JSON.
  void Fields(auto&& field) {
    field("count", count);
    field("ratio", ratio);
    field("names", names);
    field("levels", levels);
  }
};

TEST(Json, MapsRecordsInOrderAndKeepsWhatIsMissing) {
  Record record;
  // A missing member keeps its default, a null empties the list and an unknown member is ignored.
  // The byte order mark in front is skipped.
  ReadJson(ParseJson("\uFEFF"
                     R"({"levels": {"x": 255}, "unknown": 1, "names": null})"),
           record);
  // The ratio is written with the fewest digits that give the same float, not as the longer
  // decimal of its double.
  EXPECT_EQ(ToJsonText(ToJson(record)), R"({"count":3,"ratio":0.8,"names":[],"levels":{"x":255}})");
}

TEST(Json, ARepeatedMemberKeepsItsFirstPlaceAndItsLastValue) {
  EXPECT_EQ(ToJsonText(ParseJson(R"({"z": 1, "a": [-1, 2.5, true, null, {}], "z": {"z": "x"}, "": []})")),
            R"({"z":{"z":"x"},"a":[-1,2.5,true,null,{}],"":[]})");
}

TEST(Json, TakesAWholeNumberInAnyNotation) {
  enum class Mode : std::int8_t {};
  for (const char* text : {"101", "101.0", "1.01e2", "10100e-2"}) {
    Record record;
    // Doubled braces are literal ones for Format. The same number goes into an int and into a
    // byte.
    ReadJson(ParseJson(Format(R"({{"count": {0}, "levels": {{"x": {0}}}}})", text)), record);
    EXPECT_EQ(record.count, 101) << text;
    EXPECT_EQ(record.levels["x"], 101) << text;
  }
  std::int64_t least = 0;
  std::uint64_t most = 0;
  ReadJson(ParseJson("-9.223372036854775808e18"), least);
  // The number is read as a double. Near 2^64 doubles lie 2048 apart, so this one becomes 2^64 -
  // 2048, the largest that fits.
  ReadJson(ParseJson("1.8446744073709550e19"), most);
  EXPECT_EQ(least, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(most, 18'446'744'073'709'549'568U);
  // These two are 2^63 and 2^64, each one past the largest value of its type.
  EXPECT_ERROR(ReadJson(ParseJson("9.223372036854775808e18"), least), JsonError, StartsWith("expected an integer"));
  EXPECT_ERROR(ReadJson(ParseJson("1.8446744073709551616e19"), most), JsonError, StartsWith("expected an integer"));
  // It starts at 1, so that a read that stored nothing would show.
  Mode mode{1};
  ReadJson(ParseJson("-0.0"), mode);
  EXPECT_EQ(mode, Mode{0});
}

TEST(Json, NamesTheMemberThatDoesNotFit) {
  // Each problem is a prefix of the message, which leads to the value by member name or list
  // index, as in "names: 1: ".
  const std::pair<std::string, std::string> cases[] = {
      {R"({"count": 2147483648})", "count: expected an integer"},
      {R"({"count": 2147483648.0})", "count: expected an integer from -2147483648 to 2147483647, found 2147483648.0"},
      {R"({"count": 1.5})", "count: expected an integer"},
      {R"({"count": 1e300})", "count: expected an integer"},
      {R"({"count": "1"})", "count: expected an integer"},
      {R"({"levels": {"x": 256.0}})", "levels: x: expected an integer from 0 to 255"},
      {R"({"ratio": 1e39})", "ratio: expected a smaller number"},
      {R"({"names": ["a", 1]})", "names: 1: expected a string"},
      {R"({"levels": {"x": -1}})", "levels: x: expected an integer from 0 to 255"},
      {"[]", "expected an object, found array"},
      {"{", "Invalid JSON: "},
      {std::string(100'000, '['), "The JSON is nested"}};
  for (const auto& [text, problem] : cases) {
    Record record;
    EXPECT_ERROR(ReadJson(ParseJson(text), record), JsonError, StartsWith(problem));
  }
  // The message for malformed text does not quote it, so a secret in the input stays out of the
  // error.
  EXPECT_ERROR(ParseJson(R"({"token": "s3cret)"), JsonError, Not(HasSubstr("s3cret")));
  // Brackets inside a string do not count as nesting, and the escaped quote before them does not
  // end the string.
  EXPECT_NO_THROW(ParseJson("\"\\\"" + std::string(1000, '[') + '"'));
}

TEST(Json, WritesOnlyTheTextThatReadsBackAsItWas) {
  const Record record{.names = {"张三", "\uFFFD"}, .levels = {{"李四", 1}}};
  EXPECT_EQ(ToJsonText(ParseJson(ToJsonText(ToJson(record)))), ToJsonText(ToJson(record)));

  // The map sorts its names by byte, so \xC0 comes before \xD5 and is the one reported, though it
  // is listed second.
  const std::pair<Record, std::string> cases[] = {
      {{.names = {"a", "caf\xE9"}}, "names: 1: the text is not UTF-8"},
      {{.levels = {{"\xD5\xC5\xC8\xFD", 1}, {"\xC0\xEE\xCB\xC4", 2}}},
       R"(levels: \xC0\xEE\xCB\xC4: the name is not UTF-8)"},
      {{.levels = {{"ok\xED\xA0\x80", 1}}}, R"(levels: ok\xED\xA0\x80: the name is not UTF-8)"}};  // A surrogate.
  for (const auto& [invalid, problem] : cases) {
    EXPECT_ERROR(ToJsonText(ToJson(invalid)), JsonError, problem);
    EXPECT_THAT(ToJsonText(ToJson(invalid), JsonLayout::Compact, InvalidText::Replace), HasSubstr("\uFFFD"));
  }
}

TEST(Json, WritesANumberThatIsNotFiniteAsTextAndReadsItBack) {
  constexpr float Infinity = std::numeric_limits<float>::infinity();
  // NaN is unequal even to itself, so it needs its own comparison.
  const auto same = [](double read, double written) {
    return std::isnan(written) ? std::isnan(read) : read == written;
  };
  for (auto [number, text] : {std::pair{Infinity, R"("Infinity")"}, {-Infinity, R"("-Infinity")"}, {NAN, R"("NaN")"}}) {
    EXPECT_EQ(ToJsonText(ToJson(number)), text);
    EXPECT_EQ(ToJsonText(ToJson(double{number})), text);
    float single = 0;
    double real = 0;
    ReadJson(ParseJson(text), single);
    ReadJson(ParseJson(text), real);
    EXPECT_TRUE(same(single, number)) << text;
    EXPECT_TRUE(same(real, number)) << text;
  }
  float number = 0;
  // Only the exact spellings that the writer uses are read as numbers. Other quoted text is
  // refused, even "1.5".
  for (const char* text : {R"("nan")", R"("inf")", R"("1.5")"}) {
    EXPECT_ERROR(ReadJson(ParseJson(text), number), JsonError, "expected a number, found string") << text;
  }
}

TEST(File, AnUncommittedWriteLeavesTheOldBytesAndNoDraft) {
  const TempFolder folder;
  const auto path = folder.Path() / "save";
  WriteFileAtomically(path, AsBytes("old"));
  // The temporary writer dies at the end of this statement without a commit, and its draft goes
  // with it.
  AtomicFileWriter(path).Write(AsBytes("new"));
  EXPECT_EQ(ReadTextFile(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  EXPECT_ERROR(ReadFile(folder.Path()), IoError, HasSubstr(folder.Path()));
}

TEST(File, ADraftFitsBesideAnyTargetThatTheFolderCanHold) {
  const TempFolder folder;
  // The length grows from 1 in steps of 6 and stops at 253, which leaves no room for the draft's
  // extension within 255 bytes.
  std::string longest = "a";
  while (longest.size() < 250) longest += "背包";  // 253 bytes, so that a cut to fit falls inside a character.
  for (const std::string& name : {longest, std::string(255, 'n')}) {
    AtomicFileWriter writer(folder.Path() / name);
    // Before the commit the folder holds nothing but the draft, so the first entry is it.
    const std::string draft = std::filesystem::directory_iterator(folder.Path())->path().filename();
    EXPECT_THAT(draft, EndsWith(AtomicFileWriter::DraftExtension));
    EXPECT_EQ(ToValidUtf8(draft), draft);
    writer.Write(AsBytes(name));
    writer.Commit();
    EXPECT_EQ(ReadTextFile(folder.Path() / name), name);
    // The next round again relies on an empty folder.
    std::filesystem::remove(folder.Path() / name);
  }
}

TEST(File, KnowsWhenAnotherHoldsItsLockAndWhenItsNameIsTaken) {
  const TempFolder folder;
  const auto path = folder.Path() / "log";
  // Both are open in one process and still exclude each other: the lock belongs to the open file,
  // not to the process.
  File holder(path, File::Mode::Append);
  File waiter(path, File::Mode::Append);
  holder.Lock();
  EXPECT_FALSE(waiter.TryLock());
  holder.Unlock();
  EXPECT_TRUE(waiter.TryLock());
  EXPECT_FALSE(holder.TryLock());

  // The other file holds the lock now, and this write still succeeds: the lock binds only those
  // who ask for it.
  holder.Write(AsBytes("abc"));
  EXPECT_EQ(waiter.SizeAtItsPath(), 3U);
  WriteFileAtomically(path, AsBytes("replaced"));
  // The atomic write put a new file under the name. The open one still exists but is no longer at
  // its path, so there is no size to report.
  EXPECT_EQ(waiter.SizeAtItsPath(), std::nullopt);
  EXPECT_EQ(File(path, File::Mode::Read).SizeAtItsPath(), 8U);
}

TEST(Crypto, MatchesPublishedAnswers) {
  EXPECT_EQ(ToHex(Sha256(AsBytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ToHex(HmacSha256(AsBytes("Jefe"), AsBytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const Bytes key = FromHex("000102030405060708090A0B0C0D0E0F");
  // Only the first block, 16 bytes or 32 hex digits, is compared with the known answer.
  EXPECT_THAT(ToHex(Aes::Ecb(key).Encrypt(FromHex("00112233445566778899aabbccddeeff"))),
              StartsWith("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(Crypto, Base64IsStrictAboutPaddingAndAlphabet) {
  for (auto [plain, text] : {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}}) {
    EXPECT_EQ(ToBase64(AsBytes(plain)), text);
    EXPECT_EQ(AsText(FromBase64(text)), plain);
  }
  // In order: padding missing, a single symbol that holds too few bits for a byte, padding in the
  // middle and a symbol outside the alphabet.
  for (const char* text : {"Zg", "Z===", "Z=g=", "Zm9*"}) EXPECT_THROW(FromBase64(text), FormatError) << text;
}

TEST(Uri, EscapesPathsAndTheirSegments) {
  EXPECT_EQ(ToFileUri("/a b/中#"), "file:///a%20b/%E4%B8%AD%23");
  EXPECT_THROW(ToFileUri("relative"), FormatError);
  // A slash within a segment is escaped, whereas EscapePath below keeps it as a separator.
  EXPECT_EQ(EscapePathSegment("Why?#2 100%/~a-b_c.d"), "Why%3F%232%20100%25%2F~a-b_c.d");
  EXPECT_EQ(EscapePath("a b/Why?"), "a%20b/Why%3F");
  // Lower-case hex digits are accepted, and an incomplete escape at the end stays as it is.
  EXPECT_EQ(UnescapePath("a%20b/Why%3f%2"), "a b/Why?%2");
}

}  // namespace
}  // namespace Ovra::Testing
