#include <algorithm>
#include <cctype>

#include "platform/engine/component_registry.h"
#include "ui_test.h"

namespace Assets::AOTScript::UI::Testing {
namespace {

using Result = PopupResult<int>;

// Each opening, known by its argument, waits at its gate before the base step and again after it.
class Gated final : public Ask {
 public:
  static constexpr UIWindowAttribute Attribute{"Gated.prefab", UILayer::Popup, "MainAssetPackage", true};
  static inline std::map<int, CompletionSource<bool>> gates;  // False ends the opening there.

  Task<> OnOpen(std::any args) override {
    const Ref self(this);
    const int opening = std::any_cast<int>(args);
    if (!co_await (gates[opening] = {}).GetTask()) co_return;
    co_await Ask::OnOpen(args);
    co_await (gates[opening] = {}).GetTask();
  }
};

// Answers 7 when its button is tapped.
class TapAsk final : public Ask {
 public:
  static constexpr UIWindowAttribute Attribute{"TapAsk.prefab", UILayer::Popup};
  static inline Event<> tap;

 private:
  void OnBind() override {
    Disposables().Add(tap.Subscribe([this] { ConfirmAsync(7).Forget(); }));
  }
};

// Whose hook fails too when its close fails.
class LoudAsk final : public Ask {
 public:
  static constexpr UIWindowAttribute Attribute{"LoudAsk.prefab", UILayer::Popup};

 private:
  void OnCloseFailed(const std::exception_ptr&) override { throw IoError("hook"); }
};

const ComponentTypes<Gated, TapAsk, LoudAsk> componentTypes;

class Popups : public UITest {
 protected:
  Popups() {
    MountWindows({{"Gated.prefab", WindowAsset("Gated")},
                  {"TapAsk.prefab", WindowAsset("TapAsk")},
                  {"LoudAsk.prefab", WindowAsset("LoudAsk")}});
  }

  // Runs frames until the popup is on the screen.
  template <class T>
  Task<Result> Show() const {
    const auto wait = Manager().OpenPopupAsync<T>();
    StepUntil([] { return Find<T>() && Find<T>()->IsVisible(); });
    return wait;
  }

  // Plays overlapping openings of `Gated`. A capital takes that opening one step on: to its start, its base step, its
  // end. A small letter has it throw, or return if "." follows. "!" has the next view model fail to initialise. "+"
  // confirms, "-" closes, "*" destroys, "#" quits.
  // Gives a sign for each caller: the same for those three results, "!" for an error and "?" for one that still waits.
  std::string Play(std::string_view moves) const {
    Gated::gates.clear();
    std::vector<Task<Result>> callers;
    for (; !moves.empty(); moves.remove_prefix(1)) {
      const char move = moves.front();
      if (move == 'A' + std::ssize(callers)) {
        callers.push_back(Manager().OpenPopupAsync<Gated>(int{move}));
        StepUntil([&] { return Gated::gates.contains(move); });
      } else if (std::isupper(move) || moves.substr(1).starts_with('.')) {
        Gated::gates.at(std::toupper(move)).TrySetResult(std::isupper(move) != 0);
      } else if (std::islower(move)) {
        Gated::gates.at(std::toupper(move)).TrySetError(std::make_exception_ptr(IoError("boom")));
      }
      if (move == '!') script.once["OnInitialize"] = [] { throw IoError("boom"); };
      if (move == '+') Find<Gated>()->ConfirmAsync(1).Result();
      if (move == '-') Manager().CloseWindow<Gated>();
      if (move == '*') Find<Gated>()->Owner()->DestroyNow();
      if (move == '#') Engine::Quit();
    }

    std::string signs;
    for (const auto& caller : callers) {
      try {
        signs += caller.IsDone() ? "+ -* "[static_cast<int>(caller.Result().Reason())] : '?';
      } catch (const Error&) {
        signs += '!';
      }
    }
    return signs;
  }
};

TEST_F(Popups, EveryEndingGivesTheFirstResultThatWasRecorded) {
  using Action = std::function<void(Ask&)>;
  const Action confirm = [](Ask& popup) { popup.ConfirmAsync(5).Forget(); };
  const Action cancel = [](Ask& popup) { popup.CancelAsync().Forget(); };
  const Action close = [](Ask&) { Manager().CloseWindow<Ask>(); };
  const Action destroyWindow = [](Ask& popup) { popup.OnDestroyWindow(); };
  const Action destroy = [](Ask& popup) { popup.Owner()->Destroy(); };
  const Action destroyNow = [](Ask& popup) { popup.Owner()->DestroyNow(); };
  const std::pair<std::vector<Action>, Result> cases[] = {{{confirm}, {true, 5, PopupCloseReason::Confirmed}},
                                                          {{cancel}, {false, 0, PopupCloseReason::Cancelled}},
                                                          {{close}, {false, 0, PopupCloseReason::ExternalClose}},
                                                          {{destroyWindow}, {false, 0, PopupCloseReason::Destroyed}},
                                                          {{destroy}, Result::Destroyed()},
                                                          {{confirm, cancel, close}, Result::Confirm(5)},
                                                          {{close, cancel}, Result::ExternalClose()},
                                                          {{confirm, destroyNow}, Result::Confirm(5)},
                                                          {{destroy, confirm}, Result::Confirm(5)},
                                                          {{destroyNow, confirm}, Result::Destroyed()}};

  for (const bool fades : {false, true}) {
    script.fades = fades;
    for (const auto& entry : cases) {
      SCOPED_TRACE(Message() << "case " << &entry - cases << ", fades " << fades);
      const auto& [actions, expected] = entry;
      const auto wait = Show<Ask>();
      {
        const auto popup = Find<Ask>();
        EXPECT_FALSE(wait.IsDone());
        for (const auto& action : actions) action(*popup);
        EXPECT_EQ(Await(wait), expected);
        EXPECT_EQ(popup->WaitResultAsync().Result(), expected);
      }
      Step();
      ExpectNothingLeft();
    }
  }
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Popups, ReopeningEndsTheEarlierWaitEvenIfItsOpeningStillRuns) {
  for (const bool fades : {false, true}) {
    script.fades = fades;
    const auto first = Manager().OpenPopupAsync<Ask, Model, int>();
    const auto second = Manager().OpenPopupAsync<Ask>();
    EXPECT_EQ(Await(first), Result::ExternalClose());
    EXPECT_FALSE(second.IsDone());
    Await(Find<Ask>()->ConfirmAsync(2));
    EXPECT_EQ(Await(second), Result::Confirm(2));
  }
}

TEST_F(Popups, OfOverlappingOpeningsTheOneOnTheScreenGetsTheAnswer) {
  const std::pair<const char*, const char*> cases[] = {
      // Waiting before the base step, after it, and both.
      {"ABAABB+", "-+"},
      {"ABBBAA+", "-+"},
      {"AABBAB+", "-+"},
      {"AABBBA+", "-+"},
      {"ABABAB+", "-+"},
      {"ABABBA+", "-+"},
      // The displaced caller does not have to wait for the answer.
      {"ABABAB", "-?"},
      // One opening fails, or does without the base step, which also counts as holding the screen. Once a later
      // opening's view model is bound, the earlier caller has its outcome, whatever becomes of the later one.
      {"ABAAb+", "-!"},
      {"ABbAA+", "+!"},
      {"ABAaBB+", "!+"},
      {"ABABAb+", "-!"},
      {"AAAB!B+", "+!"},
      {"AB!BBAA+", "+!"},
      {"AAABb.+", "-+"},
      {"ABBBa.+", "-+"},
      {"AABb.+A", "-+"},
      // The popup ends in the middle. A base step after that stops short unless the popup was opened again, and its
      // caller has the outcome of the close: the answer that the player gave while the later opening still fetched its
      // data reaches the later caller.
      {"AA+A", "+"},
      {"AABBA+B", "-+"},
      {"ABAA+BB", "-+"},
      {"AA+BBBA-", "+-"},
      {"AA+BCBCAC-B", "+--"},
      {"A-AA", "-"},
      {"A-BBBAA+", "-+"},
      {"AABB*AB", "-*"},
      {"ABBB*AA", "-*"},
      {"ABAA#", "-!"}};
  for (const auto& [moves, results] : cases) EXPECT_EQ(Play(moves), results) << moves;
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Popups, ALaterOpeningThatFailsLeavesTheAnswerToTheEarlierOne) {
  const auto first = Show<Ask>();
  script.once["OnInitialize"] = [] { throw IoError("boom"); };
  EXPECT_THROW(Await(Manager().OpenPopupAsync<Ask>()), IoError);
  EXPECT_FALSE(first.IsDone());
  Find<Ask>()->ConfirmAsync(4).Result();
  EXPECT_EQ(Await(first), Result::Confirm(4));

  // And the player can still give it: the widgets serve the first opening until a later one binds its own.
  const auto tapped = Show<TapAsk>();
  script.once["OnInitialize"] = [] { throw IoError("boom"); };
  EXPECT_THROW(Await(Manager().OpenPopupAsync<TapAsk>()), IoError);
  TapAsk::tap.Raise();
  EXPECT_EQ(Await(tapped), Result::Confirm(7));
}

TEST_F(Popups, ThreeOpeningsInAnyOrderLeaveOneCallerWithTheAnswer) {
  std::string moves = "AAABBBCCC";
  do {
    if (moves.find('B') < moves.find('C')) EXPECT_THAT(Play(moves + '+'), UnorderedElementsAre('+', '-', '-')) << moves;
  } while (std::next_permutation(moves.begin() + 1, moves.end()));
}

TEST_F(Popups, AnOpeningThatComesTooLateLeavesTheAnswerStanding) {
  Play("ABBB+A");
  EXPECT_EQ(Find<Gated>()->WaitResultAsync().Result(), Result::Confirm(1));
}

TEST_F(Popups, AWaiterMayAskAgainAsSoonAsItHasItsAnswer) {
  const auto sum = []() -> Task<int> {
    int total = 0;
    for (int i = 0; i < 3; ++i) total += (co_await Manager().OpenPopupAsync<KeptAsk>()).Value();
    co_return total;
  }();
  StepUntil([] { return static_cast<bool>(Find<KeptAsk>()); });
  const auto popup = Find<KeptAsk>();
  for (const int answer : {1, 20, 300}) {
    EXPECT_FALSE(sum.IsDone());
    popup->ConfirmAsync(answer).Result();
  }
  EXPECT_EQ(sum.Result(), 321);
  EXPECT_FALSE(popup->Owner()->ActiveSelf());
}

TEST_F(Popups, ADisplacedWaiterMayTakeThePopupBack) {
  const auto insistent = [](Task<Result> first) -> Task<Result> {
    co_await first;
    co_return co_await Manager().OpenPopupAsync<Ask>(1);
  }(Show<Ask>());
  EXPECT_EQ(Manager().OpenPopupAsync<Ask>(2).Result(), Result::ExternalClose());
  EXPECT_EQ(Find<Ask>()->ViewModel()->argument, 1);
  Find<Ask>()->CancelAsync().Forget();
  EXPECT_EQ(insistent.Result(), Result::Cancel());
}

TEST_F(Popups, OneThatNeverShowsStillEndsItsWait) {
  const std::tuple<const char*, void (*)(), Result> cases[] = {
      {"OnBind", [] { Find<Ask>()->ConfirmAsync(3).Forget(); }, Result::Confirm(3)},
      {"OnInitialize", [] { Manager().CloseWindow<Ask>(); }, Result::Destroyed()},
      {"OnInit", [] { SceneObject::FindComponents<Ask>().front()->Destroy(); }, Result::OpenFailed()}};
  for (const auto& [step, action, expected] : cases) {
    script.once[step] = action;
    EXPECT_EQ(Await(Manager().OpenPopupAsync<Ask>()), expected) << step;
    ExpectNothingLeft();
  }

  const auto unopened = SceneObject::Create()->AddComponent<Ask>();
  unopened->ConfirmAsync(1).Result();
  EXPECT_EQ(unopened->WaitResultAsync().Result(), (Result{false, 0, PopupCloseReason::OpenFailed}));
}

TEST_F(Popups, AFailedStepFailsTheWait) {
  const auto wait = Show<Ask>();
  script.once["OnClose"] = script.once["OnInitialize"] = [] { throw IoError("boom"); };
  EXPECT_THROW(Find<Ask>()->ConfirmAsync(1).Result(), IoError);
  EXPECT_THROW(wait.Result(), IoError);
  EXPECT_THROW(Await(Manager().OpenPopupAsync<Ask>()), IoError);
}

TEST_F(Popups, AFailedCloseFailsTheWaitThoughTheGamesHookFailsToo) {
  const auto wait = Show<LoudAsk>();
  script.once["OnClose"] = [] { throw IoError("boom"); };
  EXPECT_THROW(Find<LoudAsk>()->ConfirmAsync(1).Result(), IoError);
  EXPECT_THROW(wait.Result(), IoError);
  EXPECT_THAT(log.Lines(), Contains(HasSubstr("hook")));
}

TEST_F(Popups, ThePopupOnTheScreenStillClosesAtAnAnswerAfterALaterOpeningFailedLate) {
  for (const char* moves : {"ABAAb", "ABABAb", "AAa"}) {
    Play(moves);
    const auto popup = Find<Gated>();
    ASSERT_TRUE(popup && popup->IsVisible()) << moves;
    popup->ConfirmAsync(1).Result();
    EXPECT_FALSE(Find<Gated>() && Find<Gated>()->IsVisible()) << moves << ": the confirm button does nothing";
    Manager().CloseWindow<Gated>();
    Step();
  }
}

TEST_F(Popups, AnAnswerThatFoundThePopupOpenedAgainLeavesTheNextAnswerToCloseIt) {
  // The player answers in a notice, after the game asked for the popup again: the answer's close finds the popup
  // under another id, and the later opening then fails.
  Gated::gates.clear();
  const auto first = Manager().OpenPopupAsync<Gated>(1);
  StepUntil([] { return Gated::gates.contains(1); });
  Gated::gates.at(1).TrySetResult(true);
  std::optional<Task<Result>> second;
  const Disposable reopenThenAnswer = Manager().WindowOpened().Subscribe([&](TypeId, auto&) {
    second.emplace(Manager().OpenPopupAsync<Gated>(2));
    Find<Gated>()->ConfirmAsync(5).Forget();
  });
  Gated::gates.at(1).TrySetResult(true);
  EXPECT_EQ(Await(first), Result::Confirm(5));
  StepUntil([] { return Gated::gates.contains(2); });
  Gated::gates.at(2).TrySetError(std::make_exception_ptr(IoError("boom")));
  EXPECT_THROW(Await(*second), IoError);

  const auto popup = Find<Gated>();
  ASSERT_TRUE(popup && popup->IsVisible());
  popup->ConfirmAsync(1).Result();
  EXPECT_FALSE(popup->IsVisible()) << "The confirm button does nothing.";
}

TEST_F(Popups, TwoOverlappingOpeningsBindTheWidgetsOnce) {
  Gated::gates.clear();
  const auto first = Manager().OpenPopupAsync<Gated>(1);
  StepUntil([] { return Gated::gates.contains(1); });
  const auto second = Manager().OpenPopupAsync<Gated>(2);
  StepUntil([] { return Gated::gates.contains(2); });
  Gated::gates.at(1).TrySetResult(true);  // The first one's base step, which binds the second's view model.
  Gated::gates.at(2).TrySetResult(true);
  const auto popup = Find<Gated>();
  EXPECT_EQ(popup->Subscriptions(), 1U) << "One tap would count twice.";
  EXPECT_EQ(popup->ViewModel()->argument, 2);
  Gated::gates.at(1).TrySetResult(true);
  Gated::gates.at(2).TrySetResult(true);
  popup->ConfirmAsync(1).Result();
  EXPECT_EQ(Await(second), Result::Confirm(1));
}

}  // namespace
}  // namespace Assets::AOTScript::UI::Testing
