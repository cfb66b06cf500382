/*
 * Checks how long the answers of name look-ups are kept: until the resolver file is replaced or
 * Java reports another network. Each test runs look-ups against a NameServer that counts its
 * questions, so an answer that was kept shows as a question that was not asked. The Java tests set
 * the activity before their first look-up.
 */
#include "platform/io/name_lookup.h"

#include "platform/base/file.h"
#include "platform/java/java_class.h"
#include "support/java_test.h"
#include "support/name_server.h"

namespace Ovra::Testing {
namespace {

using namespace std::chrono_literals;
using Detail::NameLookUp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Asks for IPv4 addresses alone, so a name that is not kept costs one question and the counts
// below are counts of look-ups.
std::vector<std::string> LookUp(std::string name) {
  return NameLookUp::Wait(std::move(name), NameLookUp::Families::IPv4, 5s);
}

using ResolverFileTest = EngineTest;

// As a network manager writes it.
TEST_F(ResolverFileTest, AFileThatReplacesItNamesTheNameServersOfTheNextLookUp) {
  NameServer before;
  NameServer after;  // Whose file the look-ups read.
  before.Answer();
  after.Answer();
  EXPECT_THAT(LookUp("kept.test"), ElementsAre("127.0.0.1"));
  WriteFileAtomically(after.ConfigurationPath(), AsBytes(ReadTextFile(before.ConfigurationPath())));
  for (const char* name : {"kept.test", "new.test"}) EXPECT_THAT(LookUp(name), ElementsAre("127.0.0.1"));
  EXPECT_EQ(after.Questions(), 1);
  EXPECT_EQ(before.Questions(), 2);  // What was kept of the other's answers went with its file.
}

// Over a Java whose activity has a connectivity service, as on Android.
class NameLookUpTest : public JavaTest {
 protected:
  NameLookUpTest() : JavaTest(TEST_JAR) {}
};

TEST_F(NameLookUpTest, AsksAgainOnceTheConnectivityServiceTellsOfAnotherNetwork) {
  const JavaObject activity = JavaClass("standin.Activity").New();
  SetActivity(activity);
  const auto connectivity = activity.Call<JavaObject>("getSystemService", {std::string("connectivity")});
  NameServer names;
  names.Answer();
  EXPECT_THAT(LookUp("moved.test"), ElementsAre("127.0.0.1"));
  EXPECT_EQ(connectivity.Call<std::int32_t>("listeners"), 1);

  names.SetAddresses("moved.test", {"127.0.0.9"});
  EXPECT_THAT(LookUp("moved.test"), ElementsAre("127.0.0.1"));  // As kept.
  connectivity.Call("moveToAnotherNetwork");
  EXPECT_THAT(LookUp("moved.test"), ElementsAre("127.0.0.9"));
  // The first look-up and the one after the move. The look-up between them was served from what
  // was kept, which is why it still gave the old address.
  EXPECT_EQ(names.Questions(), 2);
  EXPECT_THAT(log.Take(), IsEmpty());
}

TEST_F(NameLookUpTest, LooksUpAlsoWhereJavaHasNoConnectivityService) {
  SetActivity(JavaClass("java.lang.Object").New());
  NameServer names;
  names.Answer();
  for (int lookUp = 0; lookUp < 2; ++lookUp) EXPECT_THAT(LookUp("plain.test"), ElementsAre("127.0.0.1"));
  // Two look-ups ran but the log holds one line, so the warning is not repeated for each look-up.
  EXPECT_THAT(log.Take(), ElementsAre(HasSubstr("W Name look-ups hear of no change of network")));
}

}  // namespace
}  // namespace Ovra::Testing
