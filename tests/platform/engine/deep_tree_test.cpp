/*
 * Checks searches, world poses, moves and destruction in a tree 50,000 levels deep, where one
 * nested call per level would overflow the stack, and then the order of searches and the upkeep of
 * world poses in small trees. A rope of segments, each one unit along x from its parent, makes the
 * expected positions simple sums. World poses are checked against a reference that climbs by
 * Parent() and combines local poses alone, so it does not lean on what a transform remembers.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/scene_object.h"
#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using namespace ::testing;
using DeepTree = EngineTest;

// Far deeper than the stack could take one call for each level.
constexpr int Depth = 50'000;

struct Segment final : Component {};

// A rope: each segment below the one before and one step further along. Built from the bottom up, so that its cost
// does not hang on the walks that the tests are about.
std::vector<Ref<Transform>> Rope(int depth) {
  std::vector<Ref<Transform>> segments;
  for (int i = 0; i < depth; ++i) {
    const Ref<SceneObject> segment = SceneObject::Create(i == 0 ? "End" : "Segment");
    segment->AddComponent<Segment>();
    segment->GetTransform()->SetLocalPose({.position = {1, 0, 0}});
    // The new segment is still a root here, so no long chain lies above it. Keeping the local pose
    // preserves the one-unit offset.
    if (!segments.empty()) segments.back()->SetParent(segment->GetTransform(), Keep::LocalPose);
    segments.push_back(segment->GetTransform());
  }
  return {segments.rbegin(), segments.rend()};  // From the root down.
}

// The world pose by its definition, from the local poses alone.
Pose WorldPoseFromLocals(const Ref<Transform>& transform) {
  std::vector<Pose> locals;
  for (Ref<Transform> at = transform; at; at = at->Parent()) locals.push_back(at->LocalPose());
  // The climb ended at the root, so the last entry is the outermost pose; the reference passed in
  // must not be empty.
  Pose world = locals.back();
  for (auto local = locals.rbegin() + 1; local != locals.rend(); ++local) world = world.ToOuter(*local);
  return world;
}

void ExpectSamePose(const Pose& actual, const Pose& expected, const std::string& step) {
  for (const auto& [a, e] : {std::pair{actual.position, expected.position}, {actual.scale, expected.scale}}) {
    EXPECT_NEAR(a.x, e.x, 1e-9) << step;
    EXPECT_NEAR(a.y, e.y, 1e-9) << step;
    EXPECT_NEAR(a.z, e.z, 1e-9) << step;
  }
  // Compares what the rotations do to a vector, not their stored numbers, which may differ for the
  // same turn.
  const Vector3 turned = actual.rotation * Vector3{1, 2, 3};
  const Vector3 expectedTurn = expected.rotation * Vector3{1, 2, 3};
  EXPECT_NEAR(turned.x, expectedTurn.x, 1e-9) << step;
  EXPECT_NEAR(turned.y, expectedTurn.y, 1e-9) << step;
  EXPECT_NEAR(turned.z, expectedTurn.z, 1e-9) << step;
}

TEST_F(DeepTree, ADeepChainIsSearchedPlacedAndMovedOnAFlatStack) {
  const std::vector<Ref<Transform>> rope = Rope(Depth);
  const Ref<Transform>& root = rope.front();
  const Ref<Transform>& end = rope.back();

  EXPECT_EQ(SceneObject::Find("End"), end->Owner());
  EXPECT_EQ(SceneObject::FindComponents<Segment>().size(), std::size_t{Depth});
  EXPECT_EQ(SceneObject::FindComponents<Segment>().back(), end->Owner()->GetComponent<Segment>());
  EXPECT_EQ(rope[1]->Owner()->GetComponentInChildren<Segment>(), rope[1]->Owner()->GetComponent<Segment>());
  std::string path;
  // The path starts below the root: 49,998 segments lie between the root and the end.
  for (int i = 2; i < Depth; ++i) path += "Segment/";
  EXPECT_EQ(root->Find(path + "End"), end);
  EXPECT_FALSE(root->Find(path + "Missing"));

  EXPECT_NEAR(end->Position().x, Depth, 1e-6);
  root->Owner()->MakePersistent();
  EXPECT_TRUE(end->Owner()->IsPersistent());
  EXPECT_ERROR(root->SetParent(end), InvalidOperationError,
               "'Segment' cannot become a child of 'End', which is inside it.");

  end->SetParent(nullptr);
  EXPECT_NEAR(end->Position().x, Depth, 1e-6);
  EXPECT_TRUE(end->Owner()->IsPersistent()) << "It stays in the scene of its old root.";
  root->SetParent(end, Keep::LocalPose);
  // The end, now the root, stands at 50,000, and this is the 49,999th segment below it: 99,999 in
  // all.
  EXPECT_NEAR(rope[Depth - 2]->Position().x, Depth + Depth - 1, 1e-6);

  // The destruction waits for the step and takes the whole rope, which now hangs below the end.
  end->Owner()->Destroy();
  Step();
  EXPECT_FALSE(rope[Depth / 2]);
  EXPECT_THAT(Transform::Roots(), IsEmpty());
}

TEST_F(DeepTree, ASearchFindsTheFirstMatchDepthFirstAndSkipsWhatAwaitsDestruction) {
  // Root ─ A ─ Doomed ─ Target
  //      │   └ Target (first)
  //      └ Target
  const auto make = [](const char* name, const Ref<SceneObject>& parent) {
    const Ref<SceneObject> object = SceneObject::Create(name);
    object->AddComponent<Segment>();
    if (parent) object->GetTransform()->SetParent(parent->GetTransform());
    return object;
  };
  const auto root = make("Root", nullptr);
  const auto a = make("A", root);
  const auto doomed = make("Doomed", a);
  const auto hidden = make("Target", doomed);
  const auto first = make("Target", a);
  const auto last = make("Target", root);

  // Deeper than the other two, but depth first goes through Doomed before A's next child.
  EXPECT_EQ(SceneObject::Find("Target"), hidden);
  doomed->Destroy();
  // Doomed still exists until a step runs, yet it and what is below it are passed over.
  EXPECT_EQ(SceneObject::Find("Target"), first);
  first->SetActive(false);
  EXPECT_EQ(SceneObject::Find("Target"), last);

  std::vector<Ref<SceneObject>> order;
  for (const auto& segment : SceneObject::FindComponents<Segment>()) order.push_back(segment->Owner());
  // Unlike Find, this search includes the inactive `first`.
  EXPECT_THAT(order, ElementsAre(root, a, first, last));
  EXPECT_EQ(a->GetComponentInChildren<Segment>(), a->GetComponent<Segment>());
}

TEST_F(DeepTree, AWorldPoseFollowsEveryMoveAboveIt) {
  const std::vector<Ref<Transform>> rope = Rope(6);
  const Ref<Transform>& end = rope.back();
  const Ref<Transform> other = SceneObject::Create("Other")->GetTransform();
  // Offset, turned and scaled, so that keeping the local pose and keeping the world pose give
  // different results.
  other->SetLocalPose({{0, 5, 0}, Rotation::FromDegrees({0, 0, 30}), {2, 2, 2}});
  const Rotation turn = Rotation::FromDegrees({10, 20, 30});

  // The moves run in this order on one rope, each from where the last left it, so rope[0] and
  // rope[2] are both below `other` when its children are detached.
  const std::vector<std::pair<std::string, std::function<void()>>> moves{
      {"local pose", [&] { rope[1]->SetLocalPose({{0, 1, 0}, turn, {1, 3, 1}}); }},
      {"local scale", [&] { rope[2]->SetLocalScale({2, 2, 2}); }},
      {"position", [&] { rope[3]->SetPosition({7, 8, 9}); }},
      {"rotation", [&] { rope[0]->SetRotation(turn); }},
      {"the end itself", [&] { end->SetPosition({1, 1, 1}); }},
      {"a parent, keeping the local pose", [&] { rope[0]->SetParent(other, Keep::LocalPose); }},
      {"the parent's parent", [&] { other->SetLocalScale({1, 1, 4}); }},
      {"a parent, keeping the world pose", [&] { rope[2]->SetParent(other); }},
      {"children detached", [&] { other->DetachChildren(); }},
  };
  for (const auto& [step, move] : moves) {
    ExpectSamePose(end->WorldPose(), WorldPoseFromLocals(end), "before " + step);
    for (const auto& segment : rope) (void)segment->WorldPose();  // Each known, so that a move must forget them.
    move();
    ExpectSamePose(end->WorldPose(), WorldPoseFromLocals(end), "after " + step);
  }
}

}  // namespace
}  // namespace Ovra::Testing
