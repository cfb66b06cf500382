#include "namesakes.h"

#include "support/engine_test.h"

namespace Namesakes {
namespace {

using TypeIdentity = Testing::EngineTest;

TEST_F(TypeIdentity, TypesOfOneNameInTwoFilesAreNeverTakenForEachOther) {
  PutResource("Note.txt", "");
  World world;
  const std::vector<Use> ours = Uses(), theirs = UsesOfTheOtherFile();
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i].name);
    theirs[i].put(world);
    EXPECT_TRUE(theirs[i].has(world));
    EXPECT_FALSE(ours[i].has(world));
    ours[i].put(world);
    EXPECT_TRUE(ours[i].has(world));
  }
}

}  // namespace
}  // namespace Namesakes
