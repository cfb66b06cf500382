#include "ui_test.h"

namespace Assets::AOTScript::UI::Testing {
namespace {

using Result = PopupResult<int>;

class Popups : public UITest {
 protected:
  Popups() { MountWindows(); }

  // Runs frames until the popup is on the screen.
  template <class T>
  Task<Result> Show() const {
    const auto wait = Manager().OpenPopupAsync<T>();
    StepUntil([] { return Find<T>() && Find<T>()->IsVisible(); });
    return wait;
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

}  // namespace
}  // namespace Assets::AOTScript::UI::Testing
