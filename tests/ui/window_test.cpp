/*
 * Drives the window manager through openings, closes, popups, failures and shutdown, and checks
 * both the order of what happens and that nothing is left. The window classes each bend one thing,
 * such as the attribute, the view model or the end of the open step, and a test puts them into
 * templates by class name. Hooks in the shared script act or throw inside a chosen step, and
 * FollowEvents adds the manager's notices to the same list of steps. Tests then compare that list,
 * the outcomes of the tasks, the log and the census of living windows, models and subscriptions.
 */
#include <optional>
#include <random>
#include <utility>

#include "platform/base/format.h"
#include "platform/base/type_name.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/field_reader.h"
#include "platform/view/canvas.h"
#include "platform/view/text_graphic.h"
#include "ui/asset_package_ui_loader.h"
#include "ui/mvvm_extensions.h"
#include "ui_test.h"

namespace Assets::AOTScript::UI::Testing {

// Has no attribute of its own and so inherits Plain's, template included. Opening it fails unless
// that template carries a Fancy.
class Fancy final : public Plain {};
// Declares no attribute, so there is no template to look for.
class Bare final : public Scripted<UIWindow<Model>> {};

class Elsewhere final : public Plain {
 public:
  // Names a template that exists, but in a package that no test mounts.
  static constexpr UIWindowAttribute Attribute{"Plain.prefab", UILayer::Top, "Nope"};
};

class Absent final : public Plain {
 public:
  static constexpr UIWindowAttribute Attribute{"Absent.prefab", UILayer::Top};
};

class Broken final : public Plain {
 public:
  static constexpr UIWindowAttribute Attribute{"Broken.prefab", UILayer::Top};
};

class Nowhere final : public Plain {
 public:
  // Loads like any other window, but the root has no layer for the value 7, so the opening fails
  // after the template has been instantiated.
  static constexpr UIWindowAttribute Attribute{"Nowhere.prefab", UILayer{7}};
};

// Its open step ends only when a test completes `opened`, which lets a close overtake an opening
// at a chosen moment.
class Lingering final : public Plain {
 public:
  static constexpr UIWindowAttribute Attribute{"Plain.prefab", UILayer::Normal, "MainAssetPackage", true};
  static inline CompletionSource<> opened;

  Task<> OnOpen(std::any args) override {
    co_await Plain::OnOpen(args);
    co_await opened.GetTask();
  }
};

class Hud final : public Scripted<UIWindow<Model>> {
 public:
  static constexpr UIWindowAttribute Attribute{"Hud.prefab", UILayer::Normal, "MainAssetPackage", true};
};

// A valid view model, but not the Model that the windows here work with.
class OtherModel final : public MVVM::ViewModelBase {};

// Buys once for each tap on its button, and counts the taps that it sees from the start of its opening.
class Shop final : public Plain {
 public:
  static inline Event<> tap;
  static inline int purchases = 0;
  static inline int taps = 0;
  static inline bool reopensInBind = false;  // Once, for a refresh that comes before the window shows.
  // The task of the inner opening, kept so that the test can await it.
  static inline std::optional<Task<Ref<Shop>>> reopening;

  Task<> OnOpen(std::any args) override {
    // Keeps the window alive while the coroutine is suspended.
    const Ref self(this);
    // Subscribed before the base's open step. If the taps of an earlier opening were still
    // counted, one tap would raise the count by more than one.
    Disposables().Add(tap.Subscribe([] { ++taps; }));
    co_await Plain::OnOpen(std::move(args));
  }

 private:
  void OnBind() override {
    Disposables().Add(tap.Subscribe([] { ++purchases; }));
    // The flag is cleared before the inner opening begins. Otherwise the OnBind of that opening
    // would open the shop again, and so on without end.
    if (std::exchange(reopensInBind, false)) reopening = UIManager::Instance().OpenWindow<Shop>();
  }
};

// Shows a title, which its template names in the field "title".
class Titled final : public Plain {
 public:
  static constexpr UIWindowAttribute Attribute{"Titled.prefab", UILayer::Normal};

 private:
  void ReadFields(const FieldReader& fields) override { fields.Read("title", _title); }
  void OnBind() override { _title->SetText("Shop"); }

  Ref<TextGraphic> _title;
};

class Confused final : public Plain {
 public:
  // Empty until a test sets it, which gives both cases: no view model, and one of the wrong class.
  static inline Ref<OtherModel> model;

 private:
  Ref<MVVM::ViewModelBase> CreateViewModel() override { return model; }
};

namespace {

// Lets templates name these classes. Bare, Elsewhere and Absent are left out because their
// openings fail before a component of theirs is needed.
const ComponentTypes<Fancy, Broken, Nowhere, Lingering, Confused, Shop, Hud, Titled> componentTypes;

void Throw() { throw IoError("boom"); }

class Windows : public UITest {
 protected:
  // Makes the manager's events steps of the script.
  static void FollowEvents() {
    const auto follow = [](UIManager::WindowEvent& event, const std::string& what) {
      // Detached, so the recording lasts beyond this call. It has its place among the subscribers
      // from here on: those added earlier hear a notice before it is recorded. Since it calls
      // Reach, a hook named "Closed Plain" runs, and can throw, inside the notice.
      event.Subscribe([what](TypeId type, auto&) { script.Reach(what + ShortTypeName(type)); }).Detach();
    };
    follow(Manager().WindowOpened(), "Opened ");
    follow(Manager().WindowClosed(), "Closed ");
  }

  // Empties the list, so the next call returns only what happened in between.
  static std::vector<std::string> TakeSteps() { return std::exchange(script.steps, {}); }
};

TEST_F(Windows, TheStartBuildsAPersistentRootWithSixLayers) {
  const Ref<Camera> camera = Manager().UICamera();
  const Ref<SceneObject> root = SceneObject::Find("UIRoot");
  EXPECT_EQ(camera->Name(), "UICamera");
  EXPECT_TRUE(camera->Owner()->IsPersistent() && root->IsPersistent());
  EXPECT_EQ(root->GetComponent<Canvas>()->RenderCamera(), camera);

  std::string layers;
  for (const auto& layer : root->GetTransform()->Children()) {
    const auto canvas = layer->Owner()->GetComponent<Canvas>();
    // Collected in the order of the children, so the one comparison below checks the names, the
    // sorting orders and the order in the tree.
    layers += Format("{}={} ", layer->Name(), canvas->SortingOrder());
    EXPECT_TRUE(canvas->OverrideSorting() && layer->Owner()->GetComponent<GraphicRaycaster>());
    // The layers take this number from the root's template, and the camera's mask shows just that
    // layer.
    EXPECT_EQ(layer->Owner()->Layer(), 5);
  }
  EXPECT_EQ(layers, "Scene=0 Background=100 Fixed=200 Normal=300 Popup=400 Top=500 ");
}

TEST_F(Windows, AMissingResourceFailsTheStartAndLeavesNothing) {
  for (const std::string name : {"UIRoot", "UICamera"}) {
    // In the first round the camera can be built and the root cannot, so the camera has to be
    // removed again. In the second both resources are missing, and the error names the camera.
    std::filesystem::remove(ClientFolder() / "Resources" / (name + ".json"));
    EXPECT_ERROR(Manager(), NullReferenceError, HasSubstr(name));
    EXPECT_THAT(Transform::Roots(), IsEmpty());
    // The failed start is remembered: using the manager again gives another error, not a second
    // attempt. Hence DestroyInstance before the next round.
    EXPECT_THROW(Open<Plain>(), InvalidOperationError);
    UIManager::DestroyInstance();
  }
}

TEST_F(Windows, AWindowGoesThroughItsStepsInOrder) {
  MountWindows();
  FollowEvents();
  Screen::SetSize(300, 200);
  {
    // The first step proves that the argument, the id and the full-screen place are set by an
    // opening alone. The template itself is a tiny rectangle of double scale.
    const auto window = Open<Plain>(7);
    EXPECT_THAT(TakeSteps(),
                ElementsAre("GetAnchor", "SetAnchor", "OnInit", "OnInitialize", "OnBind", "OnOpen", "Opened Plain"));
    EXPECT_EQ(window->UIId(), "Plain_1");
    EXPECT_EQ(window->ViewModel()->argument, 7);
    EXPECT_TRUE(window->IsVisible() && window->CanvasGroup());
    EXPECT_EQ(window->Owner()->GetTransform()->Parent()->Name(), "Normal");
    EXPECT_EQ(window->RectTransform()->Place().ToScreen({0, 0}), (Vector2{0, 0}));
    EXPECT_EQ(window->RectTransform()->Place().ToScreen({1, 1}), (Vector2{300, 200}));

    // From inside the view model, which the close disposes and must not free.
    const Model* const model = window->ViewModel().Get();
    EXPECT_TRUE(model->CloseRequestHandler()->HandleCloseRequest<Plain>());
    EXPECT_FALSE(model->CloseRequestHandler());
    // The notice comes between OnClose and the release, so subscribers still see a window with its
    // view model.
    EXPECT_THAT(TakeSteps(), ElementsAre("OnClose", "Closed Plain", "OnDestroyWindow", "Dispose"));
    EXPECT_EQ(window->UIId(), "");
  }
  // Asking to close what is not open counts as done. It returns true and runs no step.
  EXPECT_TRUE(Manager().HandleCloseRequest<Plain>() && Manager().HandleCloseRequest(""));
  EXPECT_THAT(TakeSteps(), IsEmpty());
  ExpectNothingLeft();
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Windows, ReopeningGivesANewIdAndViewModel) {
  struct Refusal final : ICloseRequestHandler {
    bool HandleCloseRequest(TypeId) override { return false; }
    bool HandleCloseRequest(std::string) override { return false; }
  };
  MountWindows();
  const auto window = Open<Plain>();
  const auto oldModel = window->ViewModel();
  // The numbers in the ids are shared by the window classes: after Plain_1 comes Kept_2, and the
  // reopened Plain gets 3.
  EXPECT_EQ(Open<Kept>()->UIId(), "Kept_2");

  // The reopening hands its own handler to the new view model. The handler refuses, so the request
  // further down returns false.
  EXPECT_EQ(Await(Manager().OpenWindow<Plain>({}, std::make_shared<Refusal>())), window);
  EXPECT_EQ(window->UIId(), "Plain_3");
  EXPECT_EQ(window->Owner()->GetTransform()->Parent()->Children().back()->Owner(), window->Owner());
  EXPECT_FALSE(oldModel->CloseRequestHandler());

  EXPECT_FALSE(window->ViewModel()->CloseRequestHandler()->HandleCloseRequest<Plain>());
  // An id belongs to one opening. The old one no longer closes the window, although the object is
  // the same.
  Manager().CloseWindow("Plain_1");
  EXPECT_TRUE(window->IsVisible());
  Manager().CloseWindow(window->UIId());
  EXPECT_FALSE(window->IsVisible());
}

TEST_F(Windows, ReopeningEndsWhatTheOpeningBeforeBoundAndFreesItsViewModel) {
  MountWindows({{"Plain.prefab", WindowAsset("Shop")}});
  Shop::reopensInBind = true;  // Before the window first shows.
  const auto shop = Open<Shop>();
  // Takes the task out of the static, which would otherwise hold its result beyond the test.
  EXPECT_EQ(Await(*std::exchange(Shop::reopening, std::nullopt)), shop);
  const std::weak_ptr first = shop->ViewModel()->weak_from_this();
  Step();
  // Counted after a frame has freed the models of earlier openings, so that fifty more openings
  // can be held to the same number.
  const long census = script.census.use_count();
  for (const int reopenings : {0, 50}) {
    for (int i = 0; i < reopenings; ++i) Open<Shop>();
    Shop::purchases = Shop::taps = 0;
    Shop::tap.Raise();
    EXPECT_EQ(Shop::purchases, 1) << reopenings;
    EXPECT_EQ(Shop::taps, 1) << reopenings;
    // One subscription from OnBind and one from OnOpen. Shop's OnBind replaces the scripted one,
    // which would add a third.
    EXPECT_EQ(shop->Subscriptions(), 2) << reopenings;
  }
  EXPECT_FALSE(first.expired()) << "One of its handlers may be what opened the window again.";
  // A replaced view model is let go a frame later, not at the moment of the reopening.
  Step();
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(script.census.use_count(), census);
}

TEST_F(Windows, ACloseRequestThatComesAfterTheCloseIsALoggedErrorAndNoCrash) {
  MountWindows();
  // The model is a parameter by value, so the coroutine's frame keeps it alive past the close. By
  // the next frame its handler is gone, and Forget sends the error to the log.
  const auto closeLater = [](Ref<Model> model) -> Task<> {
    co_await NextFrame();
    model->CloseRequestHandler()->HandleCloseRequest<Plain>();
  };
  closeLater(Open<Plain>()->ViewModel()).Forget();
  Manager().CloseWindow<Plain>();
  Step(2);
  EXPECT_THAT(log.Lines(), ElementsAre("X NullReferenceError: A close was requested for a view model whose window has "
                                       "closed."));
}

TEST_F(Windows, LaterSubscribersLearnOfWhatEarlierOnesDidInTurn) {
  MountWindows();
  Open<Kept>();
  Manager().CloseWindow<Kept>();  // So that it opens again at once, inside the handler.
  // Subscribed before FollowEvents, so it acts on a notice that the recorder has not heard yet. If
  // the close were told at once, "Closed Plain" would stand before "Opened Plain".
  const Disposable earlier = Manager().WindowOpened().Subscribe([](TypeId type, auto&) {
    if (type == typeid(Plain)) Manager().CloseWindow<Plain>();
    if (type == typeid(Many)) Manager().OpenWindow<Kept>().Forget();
  });
  FollowEvents();
  TakeSteps();
  Open<Plain>();
  Open<Many>();
  std::vector<std::string> notices = TakeSteps();
  std::erase_if(notices,
                [](const std::string& step) { return !step.starts_with("Opened") && !step.starts_with("Closed"); });
  EXPECT_THAT(notices, ElementsAre("Opened Plain", "Closed Plain", "Opened Many", "Opened Kept"));
}

// The lobby's notice opens the shop, the HUD and a question; the shop's closes the HUD and asks the question again.
TEST_F(Windows, WhatNoticesAskForBeginsInTheOrderAskedHoweverDeep) {
  MountWindows({{"Hud.prefab", WindowAsset("Hud")}});
  // The three windows are opened and closed once so that they are kept. Later openings then need
  // no load, and their order depends on the requests alone.
  Open<Kept>();
  Open<Hud>();
  Open<KeptAsk>();
  for (const TypeId type : {TypeId(typeid(Kept)), TypeId(typeid(Hud)), TypeId(typeid(KeptAsk))}) {
    Manager().CloseWindow(type);
  }
  std::vector<Task<PopupResult<int>>> questions;
  const Disposable game = Manager().WindowOpened().Subscribe([&](TypeId type, auto&) {
    if (type == typeid(Plain)) {
      Manager().OpenWindow<Kept>().Forget();
      Manager().OpenWindow<Hud>().Forget();
      questions.push_back(Manager().OpenPopupAsync<KeptAsk>());
    } else if (type == typeid(Kept)) {
      // Asked for inside Kept's notice, after the HUD and the first question were already
      // requested. Both therefore open first, and only then does the HUD close and the question
      // open again.
      Manager().CloseWindow<Hud>();
      questions.push_back(Manager().OpenPopupAsync<KeptAsk>());
    }
  });
  FollowEvents();
  TakeSteps();
  Open<Plain>();
  std::vector<std::string> notices = TakeSteps();
  std::erase_if(notices,
                [](const std::string& step) { return !step.starts_with("Opened") && !step.starts_with("Closed"); });
  EXPECT_THAT(notices, ElementsAre("Opened Plain", "Opened Kept", "Opened Hud", "Opened KeptAsk", "Closed Hud",
                                   "Opened KeptAsk"));
  EXPECT_FALSE(Find<Hud>()->IsVisible());
  Find<KeptAsk>()->ConfirmAsync(5).Result();
  ASSERT_THAT(questions, SizeIs(2));
  // Opening the popup again ends the first question as closed from outside, and the answer 5 goes
  // to the second caller alone.
  EXPECT_EQ(questions[0].Result(), PopupResult<int>::ExternalClose());
  EXPECT_EQ(questions[1].Result(), PopupResult<int>::Confirm(5));
}

// Each close of the kept window opens it again, and each opening closes it, a few thousand times.
TEST_F(Windows, ALongChainOfRequestsFromNoticesKeepsTheStackFlat) {
  MountWindows();
  Open<Kept>();
  // The first 3000 closes each open the window again. Close number 3001 finds 0, leaves -1 and
  // opens nothing, so the chain ends with the window closed.
  int left = 3000;
  const Disposable reopen = Manager().WindowClosed().Subscribe([&](TypeId, auto&) {
    if (left-- > 0) Manager().OpenWindow<Kept>().Forget();
  });
  const Disposable close = Manager().WindowOpened().Subscribe([](TypeId, auto&) { Manager().CloseWindow<Kept>(); });
  Manager().CloseWindow<Kept>();
  EXPECT_EQ(left, -1);
  EXPECT_FALSE(Find<Kept>()->IsVisible());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Windows, ACloseBegunInsideANoticeIsToldBeforeItsReleaseAndFailsOnItsOwn) {
  MountWindows();
  FollowEvents();
  // In the first case Plain's close begins while Many's opening is being told, in the second while
  // Many's close is. The order expected differs accordingly.
  const std::pair<UIManager::WindowEvent*, std::vector<std::string>> cases[] = {
      {&Manager().WindowOpened(), {"Opened Many", "Closed Plain", "Closed Many"}},
      {&Manager().WindowClosed(), {"Opened Many", "Closed Many", "Closed Plain"}}};
  for (const auto& [notice, order] : cases) {
    Open<Plain>();
    std::optional<Task<>> nestedClose;
    const Disposable closer = notice->Subscribe([&](TypeId type, auto&) {
      if (type == typeid(Many)) nestedClose = Manager().CloseWindowAsync(typeid(Plain));
    });
    std::string uiIdWhenTold;
    const Disposable watch = Manager().WindowClosed().Subscribe([&](TypeId type, const Ref<UIWindow<>>& window) {
      // The id must still be there, which shows that the release has not begun when the notice
      // goes out.
      if (type == typeid(Plain)) uiIdWhenTold = window->UIId();
    });
    // An optional, so that the failing subscriber can be removed halfway and the close repeated.
    std::optional failing = Manager().WindowClosed().Subscribe([](TypeId type, auto&) {
      if (type == typeid(Plain)) Throw();
    });
    TakeSteps();
    Open<Many>();
    // The error of the nested close belongs to its own task and must not reach the close whose
    // notice started it.
    EXPECT_NO_THROW(Await(Manager().CloseWindowAsync(typeid(Many))));
    std::vector<std::string> notices = TakeSteps();
    std::erase_if(notices,
                  [](const std::string& step) { return !step.starts_with("Opened") && !step.starts_with("Closed"); });
    EXPECT_EQ(notices, order);
    ASSERT_TRUE(nestedClose && nestedClose->IsDone());
    EXPECT_THROW(nestedClose->Result(), IoError);
    EXPECT_THAT(uiIdWhenTold, StartsWith("Plain_"));
    EXPECT_TRUE(Find<Plain>() && Find<Plain>()->ViewModel()) << "A close that failed before the release keeps it.";
    Ref<UIWindow<>> many;
    EXPECT_FALSE(Manager().TryGetWindow(typeid(Many), many));

    failing.reset();
    // With the failing subscriber gone, the same window closes and is released, so the next case
    // starts empty.
    Manager().CloseWindow<Plain>();
    ExpectNothingLeft();
  }
}

TEST_F(Windows, APersistentWindowIsKeptAndCanBeClosedAgain) {
  MountWindows();
  FollowEvents();
  const auto window = Open<Kept>();
  TakeSteps();
  Manager().CloseWindow<Kept>();
  Manager().CloseWindow<Kept>();
  Step();
  // The second close finds the window already hidden: it skips OnClose and Dispose but is still
  // announced. OnDestroyWindow is missing because the object is kept.
  EXPECT_THAT(TakeSteps(), ElementsAre("OnClose", "Closed Kept", "Dispose", "Closed Kept"));
  EXPECT_EQ(Find<Kept>(), window);
  EXPECT_TRUE(!window->Owner()->ActiveSelf() && !window->ViewModel() && window->UIId().empty());
  EXPECT_TRUE(script.handles.front()->IsValid());
  // The close took the view model away, so calling the open step directly, without an opening, is
  // refused.
  EXPECT_ERROR(window->OnOpen({}).Result(), InvalidOperationError,
               "窗口打开前未设置 ViewModel。window=Assets::AOTScript::UI::Testing::Kept");

  EXPECT_EQ(Open<Kept>(), window);
  // The placing and OnInit belong to the object's creation and are not repeated. The view model
  // and the bindings are new.
  EXPECT_THAT(TakeSteps(), ElementsAre("OnInitialize", "OnBind", "OnOpen", "Opened Kept"));
  EXPECT_EQ(window->Subscriptions(), 1);
}

TEST_F(Windows, SeveralInstancesAreFoundNewestFirstAndNeverKept) {
  MountWindows();
  for (int i = 0; i < 3; ++i) Open<Many>();
  // Leaves Many_1 and Many_3, so closing by class has to skip the gap and take the newer one
  // first. The attribute asks for keeping too, but several instances override that.
  Manager().CloseWindow("Many_2");
  for (const char* uiId : {"Many_3", "Many_1"}) {
    EXPECT_EQ(Find<Many>()->UIId(), uiId);
    Manager().CloseWindow<Many>();
  }
  ExpectNothingLeft();
}

TEST_F(Windows, AWindowIsReleasedUnderTheClassItWasOpenedAs) {
  MountWindows({{"Plain.prefab", WindowAsset("Fancy")}});
  FollowEvents();
  Open<Plain>();
  Manager().CloseWindow<Plain>();
  // Opened is told under the class asked for, Closed under the class of the object that the
  // template held.
  EXPECT_THAT(TakeSteps(), IsSupersetOf({"Opened Plain", "Closed Fancy"}));
  ExpectNothingLeft();
  EXPECT_EQ(Open<Fancy>()->UIId(), "Fancy_2");  // By the attribute that it inherits.
}

TEST_F(Windows, ATextArgumentArrivesAsAStringHoweverItIsSpelled) {
  MountWindows();
  const char* pointer = "pointer";
  const std::function<Task<Ref<Plain>>()> openings[] = {
      [] { return Manager().OpenWindow<Plain>("literal"); },
      [] { return Manager().OpenWindow<Plain>(std::string_view("view")); },
      [&] { return Manager().OpenWindow<Plain>(pointer); },
      [] { return Manager().OpenWindow<Plain>(std::string("string")); },
      [] { return Manager().OpenWindow<Plain>(static_cast<const char*>(nullptr)); }};
  std::vector<std::string> received;
  for (const auto& open : openings) {
    // Points into the view model, which the open window still holds after the temporaries of this
    // line are gone.
    const std::string* text = AnyCast<std::string>(Await(open())->ViewModel()->received);
    received.push_back(text ? *text : "none");
  }
  EXPECT_THAT(received, ElementsAre("literal", "view", "pointer", "string", ""));
  // An argument that is already a std::any is passed on as it is, not wrapped in another.
  EXPECT_EQ(Open<Plain>(std::any(7))->ViewModel()->argument, 7);
}

TEST_F(Windows, ADoubleTapOpensOneWindowTwice) {
  MountWindows();
  for (const bool firstFails : {false, true}) {
    // The hook is spent on the first opening. The second must then load the window itself, so
    // OnInit appears twice, against once when the two share an instance.
    if (firstFails) script.once["OnInit"] = Throw;
    {
      const auto first = Manager().OpenWindow<Plain>(1);
      const auto second = Manager().OpenWindow<Plain>(2);
      ASSERT_FALSE(first.IsDone());
      // The later argument wins, whether or not the first opening succeeded.
      EXPECT_EQ(Await(second)->ViewModel()->argument, 2);
      EXPECT_THAT(TakeSteps(), Contains("OnInit").Times(firstFails ? 2 : 1));
      if (firstFails) {
        EXPECT_THROW(first.Result(), IoError);
      } else {
        EXPECT_EQ(first.Result(), second.Result());
      }
    }
    Manager().CloseWindow<Plain>();
    ExpectNothingLeft();
  }
}

TEST_F(Windows, WhoeverMeetsARunningCloseWaitsForIt) {
  MountWindows();
  FollowEvents();
  // Closing now takes a frame longer, so the calls below meet closes that are still running.
  script.fades = true;
  const auto plain = Open<Plain>();
  const auto kept = Open<Kept>();
  Manager().CloseWindow<Plain>();
  Manager().CloseWindow<Kept>();
  const auto secondClose = Manager().CloseWindowAsync(typeid(Plain));
  const auto newPlain = Manager().OpenWindow<Plain>();
  const auto newKept = Manager().OpenWindow<Kept>();
  EXPECT_FALSE(secondClose.IsDone() || kept->IsVisible());

  // Plain is not kept, so the waiting opening makes a new object, while Kept comes back as the
  // same one.
  EXPECT_NE(Await(newPlain), plain);
  EXPECT_EQ(Await(newKept), kept);
  EXPECT_TRUE(secondClose.IsDone() && kept->IsVisible());
  // The second close joined the first and did not run one of its own.
  EXPECT_THAT(TakeSteps(), Contains("Closed Plain").Times(1));
}

TEST_F(Windows, AFailedCloseFailsAllItsWaitersAndCanBeRepeated) {
  MountWindows();
  FollowEvents();
  script.fades = true;
  script.once["Closed Plain"] = Throw;
  Open<Plain>();
  const auto first = Manager().CloseWindowAsync(typeid(Plain));
  const auto second = Manager().CloseWindowAsync("Plain_1");
  // An opening that waits for the running close gets its error too. The await also runs the frame
  // in which both closes fail.
  EXPECT_THROW(Open<Plain>(), IoError);
  EXPECT_THROW(first.Result(), IoError);
  EXPECT_THROW(second.Result(), IoError);
  EXPECT_TRUE(Find<Plain>()->ViewModel());

  TakeSteps();
  // The failed close had already gone through OnClose, so the repeat begins at the notice. An
  // error in OnDestroyWindow is logged, and the window is still removed.
  script.once["OnDestroyWindow"] = Throw;
  Manager().CloseWindow("Plain_1");
  EXPECT_THAT(TakeSteps(), ElementsAre("Closed Plain", "OnDestroyWindow"));
  EXPECT_THAT(log.Lines(), ElementsAre("X IoError: boom"));
  ExpectNothingLeft();
}

// A close begun in a later opening's first step fails: the popup's callers wait for the close and have its error, while
// the caller of a plain window has the window once the open step ends.
TEST_F(Windows, AFailedCloseFailsThePopupsOpeningsAndLeavesAPlainWindowsToRunOn) {
  MountWindows();
  FollowEvents();
  Open<Kept>();
  // The hook closes the window from inside its own reopening, and the next hook makes that close
  // fail in its notice.
  script.once["OnInitialize"] = [] { Manager().CloseWindow<Kept>(); };
  script.once["Closed Kept"] = Throw;
  const auto window = Open<Kept>();
  EXPECT_TRUE(window->IsVisible() && window->Subscriptions() == 1);
  EXPECT_THAT(TakeSteps(), Contains("Opened Kept"));

  const auto first = Manager().OpenPopupAsync<KeptAsk>();
  // A popup's task ends only with an answer, so the test watches for the window and does not await
  // the task.
  StepUntil([] { return Find<KeptAsk>() && Find<KeptAsk>()->IsVisible(); });
  TakeSteps();
  script.once["OnInitialize"] = [] { Manager().CloseWindow<KeptAsk>(); };
  script.once["Closed KeptAsk"] = Throw;
  EXPECT_THROW(Await(Manager().OpenPopupAsync<KeptAsk>()), IoError);
  EXPECT_THROW(first.Result(), IoError);
  EXPECT_FALSE(Find<KeptAsk>()->IsVisible());
  EXPECT_THAT(TakeSteps(), Not(Contains("Opened KeptAsk")));
}

TEST_F(Windows, WhatCannotBeLoadedIsLoggedAndLeavesNothing) {
  MountWindows({{"Many.prefab", WindowAsset("Unregistered")}, {"Broken.prefab", "{\"name\": \"Shop\",\n}"}});
  // Each opening gives an empty reference, so the chain runs through all six. They leave seven log
  // lines, because the unmounted package is reported twice.
  EXPECT_FALSE(Open<Bare>() || Open<Elsewhere>() || Open<Absent>() || Open<Broken>() || Open<Fancy>() || Open<Many>());
  EXPECT_THAT(log.Lines(),
              ElementsAre("E [UI] [UI] No UIWindowAttribute found for Assets::AOTScript::UI::Testing::Bare",
                          HasSubstr("Package not found"), "E [UI] [UI] Load Failed: Plain.prefab, package=Nope",
                          AllOf(StartsWith("E [UI] [UI] Load Failed: Absent.prefab, error="), Not(HasSubstr("JSON"))),
                          AllOf(StartsWith("E [UI] [UI] Load Failed: Broken.prefab, error="),
                                HasSubstr("'Broken.prefab'"), HasSubstr("line 2, column 1")),
                          "E [UI] [UI] Window prefab missing component: Assets::AOTScript::UI::Testing::Fancy, "
                          "path=Plain.prefab",
                          HasSubstr("no component type 'Unregistered'")));
  ExpectNothingLeft();
  // These two templates did load before their openings failed, so their handles must have been
  // released.
  ExpectUnloaded("Plain.prefab");
  ExpectUnloaded("Many.prefab");
}

TEST_F(Windows, AnErrorAfterInstantiationLeavesNothing) {
  MountWindows({{"Nowhere.prefab", WindowAsset("Nowhere")},
                {"Many.prefab", R"({"name": "Shop", "components": [{"type": "Many"}]})"}});
  EXPECT_ERROR(Open<Many>(), NullReferenceError, AllOf(HasSubstr("RectangleTransform"), HasSubstr("'Shop'")));
  EXPECT_THROW(Open<Nowhere>(), KeyNotFoundError);
  // These steps run before there is a view model. A failure in any of them must undo the instance
  // as well as the load.
  for (const char* step : {"GetAnchor", "SetAnchor", "OnInit"}) {
    script.once[step] = Throw;
    EXPECT_THROW(Open<Plain>(), IoError) << step;
  }
  ExpectNothingLeft();
  ExpectUnloaded("Nowhere.prefab");
  ExpectUnloaded("Plain.prefab");
}

// A misspelt field, and a step of the window that fails: the error says which opening failed, and where.
TEST_F(Windows, TheErrorOfAFailedOpeningNamesTheWindowItsTemplateAndTheStepThatFailed) {
  // The field is spelt "titel", so `_title` stays empty.
  MountWindows({{"Titled.prefab", R"({"name": "Shop", "components": [{"type": "RectangleTransform"},
                                      {"type": "Titled", "titel": "Title"}]})"}});
  const auto failure = [](auto open) {
    try {
      open();
    } catch (...) {
      return FullTextOf(std::current_exception());
    }
    return std::string("no error");
  };
  const std::string scope = "Assets::AOTScript::UI::Testing::";
  EXPECT_THAT(failure([this] { Open<Titled>(); }),
              AllOf(StartsWith("NullReferenceError: A TextGraphic was needed, but there is none.\n  at "),
                    HasSubstr("\n  in Titled of 'UIRoot/Normal/Shop'\n  in the opening of " + scope +
                              "Titled from 'Titled.prefab' in MainAssetPackage")));
  script.once["OnInit"] = Throw;
  EXPECT_THAT(failure([this] { Open<Plain>(); }),
              AllOf(StartsWith("IoError: boom\n  at "), HasSubstr("\n  in Plain of 'UIRoot/Normal/"),
                    EndsWith("'\n  in the opening of " + scope + "Plain from 'Plain.prefab' in MainAssetPackage")));
}

TEST_F(Windows, AMissingOrForeignViewModelIsRefused) {
  MountWindows({{"Plain.prefab", WindowAsset("Confused")}});
  const std::string scope = "Assets::AOTScript::UI::Testing::";
  EXPECT_ERROR(Open<Confused>(), InvalidOperationError, "[UI] Create ViewModel failed: " + scope + "Confused");
  Confused::model = MakeObject<OtherModel>();
  EXPECT_ERROR(
      Open<Confused>(), InvalidOperationError,
      Format("开启 UI 时传入的 ViewModel 不是目标 UI 的 ViewModel。window={0}Confused, vm={0}OtherModel", scope));
}

TEST_F(Windows, AWindowCleansUpAfterItsManagerIsGone) {
  MountWindows();
  {
    // A manager of the test's own, which is gone at the end of the scope. Plain is released
    // through it and Kept is left behind.
    WindowManager manager(SceneObject::Create()->GetTransform(), std::make_unique<AssetPackageUILoader>());
    Await(manager.GetOrCreateWindowAsync<Plain>());
    Await(manager.GetOrCreateWindowAsync<Kept>());
    manager.ReleaseAfterClose(typeid(Plain));
  }
  ASSERT_THAT(SceneObject::FindComponents<UIBase>(), SizeIs(1));
  // The window has to give back its handle and its view model without a manager to do it.
  SceneObject::FindComponents<Kept>().at(0)->Owner()->Destroy();
  ExpectNothingLeft();
}

TEST_F(Windows, AFailedOpeningStaysRegisteredUntilItIsClosed) {
  MountWindows();
  FollowEvents();
  // By OnBind the window is registered and has its view model, so unlike an error in OnInit this
  // one leaves it to be found and closed.
  script.once["OnBind"] = Throw;
  EXPECT_THROW(Open<Kept>(), IoError);
  const auto window = Find<Kept>();
  EXPECT_TRUE(window->ViewModel() && !window->IsVisible());
  EXPECT_TRUE(window->Owner()->ActiveSelf()) << "As its template was: closing it is the game's part.";
  Manager().CloseWindow("Kept_1");
  // The window was never shown, so the close skips OnClose but is announced all the same.
  EXPECT_THAT(TakeSteps(), AllOf(Not(Contains("Opened Kept")), Not(Contains("OnClose")), Contains("Closed Kept")));
  EXPECT_FALSE(window->Owner()->ActiveSelf());
}

TEST_F(Windows, OneThatIsClosedInTheMiddleOfItsOpeningStaysClosed) {
  MountWindows();
  FollowEvents();
  for (const char* step : {"OnInitialize", "OnBind", "OnOpen"}) {
    // The opening still returns the window, closed. Whatever the later steps would have bound must
    // not remain, hence the count of zero subscriptions.
    script.once[step] = [] { Manager().CloseWindow<Kept>(); };
    const auto window = Open<Kept>();
    EXPECT_FALSE(window->IsVisible() || window->Owner()->ActiveSelf() || window->Subscriptions()) << step;
    EXPECT_THAT(TakeSteps(), Not(Contains("Opened Kept"))) << step;
  }
}

TEST_F(Windows, AnOpeningThatTheCloseItselfEndsIsNotAnnounced) {
  MountWindows({{"Plain.prefab", WindowAsset("Lingering")}});
  FollowEvents();
  for (const char* step : {"Dispose", "Closed Lingering"}) {
    // A completed source stays completed, so each round needs a new one.
    Lingering::opened = {};
    const auto opening = Manager().OpenWindow<Lingering>();
    StepUntil([] { return static_cast<bool>(Find<Lingering>()); });
    // Completing the source inside the close resumes the opening while the window is on its way
    // out. It must end without announcing a window that is gone.
    script.once[step] = [] { Lingering::opened.TrySetResult(); };
    Manager().CloseWindow<Lingering>();
    EXPECT_TRUE(opening.IsDone());
    EXPECT_THAT(TakeSteps(), Not(Contains("Opened Lingering"))) << step;
  }
}

TEST_F(Windows, OneThatIsDestroyedFromOutsideIsGone) {
  MountWindows({{"Plain.prefab", WindowAsset("Plain", /*active=*/false)}});
  script.once["OnBind"] = Throw;  // So that it never runs a step of the engine.
  EXPECT_THROW(Open<Plain>(), IoError);
  // Being inactive, the window may have no engine callback on destruction, and its holdings must
  // be freed nonetheless.
  Find<Plain>()->Owner()->DestroyNow();
  ExpectNothingLeft();

  Open<Kept>()->Destroy();  // The component alone.
  ExpectNothingLeft();

  const auto doomed = Open<Plain>();
  // The object lasts until the frame ends, but the next opening must not take it up again. Its
  // late end must not remove the successor from the register either.
  doomed->Owner()->Destroy();
  const auto successor = Open<Plain>();
  Step();
  EXPECT_TRUE(!doomed && successor);
  EXPECT_EQ(Find<Plain>(), successor);
}

// Opens, reopens, answers, closes and destroys windows and popups at random from inside every step, notice and resumed
// caller. Whatever an opening held ends with it, and every caller gets its outcome.
class Stress : public Windows, public WithParamInterface<int> {};

TEST_P(Stress, EveryOpeningEndsWithAllItHeldAndEveryCallerHasItsOutcome) {
  MountWindows();
  FollowEvents();
  // Seeded by the parameter, so a failing sequence can be run again.
  std::mt19937 random(GetParam());
  std::vector<Task<>> callers;
  const auto start = [&](auto task) {
    // The lambda captures nothing and takes the task as a parameter, so the coroutine's frame owns
    // what it needs after the lambda is gone. The "Resumed" step lets a resumed caller act as
    // well.
    callers.push_back([](auto task) -> Task<> {
      co_await task;
      script.Reach("Resumed");
    }(task));
  };
  const TypeId types[] = {typeid(Plain), typeid(Kept), typeid(Many), typeid(Ask), typeid(KeptAsk)};
  const auto anyType = [&] { return types[random() % std::size(types)]; };
  const auto anyWindow = [&] {
    Ref<UIWindow<>> window;
    Manager().TryGetWindow(anyType(), window);
    return window;
  };
  const auto anyPopup = [&] {
    const Ref<UIWindow<>> window = anyWindow();
    return window.As<KeptAsk>() ? window.As<KeptAsk>() : window.As<Ask>();
  };
  const std::function<void()> actions[] = {
      [&] { start(Manager().OpenWindow<Plain>()); },
      [&] { start(Manager().OpenWindow<Kept>()); },
      [&] { start(Manager().OpenWindow<Many>()); },
      [&] { start(Manager().OpenPopupAsync<Ask>()); },
      [&] { start(Manager().OpenPopupAsync<KeptAsk>()); },
      [&] { start(Manager().CloseWindowAsync(anyType())); },
      [&] {
        if (const auto window = anyWindow()) start(Manager().CloseWindowAsync(window->UIId()));
      },
      [&] {
        if (const auto popup = anyPopup()) start(random() % 2 ? popup->ConfirmAsync(1) : popup->CancelAsync());
      },
      [&] {
        if (const auto window = anyWindow()) random() % 2 ? window->Owner()->Destroy() : window->Owner()->DestroyNow();
      },
  };

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(Message() << "round " << round);
    script.fades = random() % 2;
    int budget = 40;
    script.atEveryStep = [&] {
      // About one step in three acts. An action can reach further steps and so act again inside
      // itself, and the budget of 40 is what bounds this nesting.
      if (random() % 3 == 0 && budget-- > 0) actions[random() % std::size(actions)]();
    };
    StepUntil([&] {
      for (const auto& window : SceneObject::FindComponents<UIWindow<Model>>()) {
        // An empty id marks a window that is not in an opening. It may hold neither a view model
        // nor a subscription, whatever else is under way.
        if (!window->UIId().empty()) continue;
        EXPECT_FALSE(window->ViewModel()) << window->ToString();
        // Popups share UIWindow but have another scripted base, so they need the second cast.
        const auto plain = window.As<Scripted<UIWindow<Model>>>();
        EXPECT_EQ(plain ? plain->Subscriptions() : window.As<Ask>()->Subscriptions(), 0) << window->ToString();
      }
      // Gives the random actions a step in each frame, even when no window is moving. Without it a
      // quiet round might never use up its budget.
      script.Reach("Frame");
      return budget <= 0;
    });
    script.atEveryStep = nullptr;
    StepUntil([&] {
      // Repeated each frame, since one call closes only the newest Many, and openings still
      // loading may arrive later.
      for (const auto type : types) Manager().CloseWindow(type);
      return std::ranges::all_of(callers, &Task<>::IsDone) && !Find<Plain>() && !Find<Many>() && !Find<Ask>();
    });
    for (const auto& caller : std::exchange(callers, {})) EXPECT_NO_THROW(caller.Result());
    // Replaced view models are freed a frame late, so the count is taken after that.
    Step(2);
    const auto windows = SceneObject::FindComponents<UIBase>();
    for (const auto& kept : windows) {
      EXPECT_FALSE(kept->IsVisible() || kept->Owner()->ActiveSelf()) << kept->ToString();
      EXPECT_TRUE(kept->UIId().empty()) << kept->ToString();
    }
    // A popup that is kept but closed must not leave someone waiting for an answer.
    if (const auto popup = Find<KeptAsk>()) EXPECT_TRUE(popup->WaitResultAsync().IsDone());
    // Each window holds one count; a view model or a subscription that outlived its opening would hold another.
    ASSERT_EQ(script.census.use_count(), 1 + std::ssize(windows));
  }
  for (const auto& kept : SceneObject::FindComponents<UIBase>()) kept->Owner()->Destroy();
  ExpectNothingLeft();
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// The end is exclusive: seeds 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, Stress, Range(1, 9));

TEST_F(Windows, QuittingEndsLoadsClosesAndWaitsQuietly) {
  MountWindows();
  script.fades = true;
  Open<Kept>();
  {
    // Asks again after each answer, so only an error can end it. If quitting gave a result, the
    // loop would go on.
    const auto nagging = []() -> Task<> {
      while (true) co_await Manager().OpenPopupAsync<Ask>();
    }();
    StepUntil([] { return static_cast<bool>(Find<Ask>()); });
    Step();
    // Four kinds of waiting at once: a close in its last frame, an opening that waits for it, a
    // load, and a second opening queued behind the load.
    const auto closing = Manager().CloseWindowAsync(typeid(Kept));
    const auto reopening = Manager().OpenWindow<Kept>();
    const auto loading = Manager().OpenWindow<Plain>();
    const auto queued = Manager().OpenWindow<Plain>();
    Engine::Quit();
    // Read without another step, since the quit itself must have ended them. The loops are
    // separate because a braced list needs one type of task.
    for (const auto& task : {nagging, closing}) EXPECT_THROW(task.Result(), CancelledError);
    for (const auto& task : {loading, queued}) EXPECT_THROW(task.Result(), CancelledError);
    EXPECT_THROW(reopening.Result(), CancelledError);
  }
  EXPECT_EQ(script.census.use_count(), 1);
  EXPECT_THAT(log.Lines(), IsEmpty());
}

TEST_F(Windows, AFieldAndAPropertyFollowEachOtherWhileAllThreeLast) {
  using MVVM::MVVMExtensions;
  const auto field = SceneObject::Create()->AddComponent<InputField>();
  // On the heap, so that it can be destroyed before the field and the binding.
  auto name = std::make_unique<ReactiveProperty<std::string>>("Ada");
  Disposable binding = MVVMExtensions::BindTo(field, *name);
  // The binding starts from the property: its value replaces the field's text.
  EXPECT_EQ(field->Text(), "Ada");
  field->SetText("ada");
  EXPECT_EQ(name->Value(), "ada");
  name->SetValue("阿达");
  EXPECT_EQ(field->Text(), "阿达");

  binding.Dispose();
  field->SetText("field");
  EXPECT_EQ(name->Value(), "阿达");
  name->SetValue("property");
  EXPECT_EQ(field->Text(), "field");

  EXPECT_THROW(MVVMExtensions::BindTo(nullptr, *name).Dispose(), NullReferenceError);
  binding = MVVMExtensions::BindTo(field, *name);
  // The binding is still in place here. The change of the field must notice that its other side
  // has gone.
  name.reset();
  field->SetText("The sanitizer reports a write to the freed property.");
}

TEST_F(Windows, ABindingSettlesOnTheTextThatEitherSideCorrects) {
  for (const bool fieldCorrects : {false, true}) {
    const auto field = SceneObject::Create()->AddComponent<InputField>();
    ReactiveProperty<std::string> name;
    // Subscribed before the binding. When the field corrects itself, "Ada" is set while "Adaline"
    // is still being told, and the older text must not win. When the property corrects, the cut
    // has to travel back to the field.
    const Disposable limit =
        fieldCorrects
            ? field->ValueChanged().Subscribe([&](const std::string& text) { field->SetText(text.substr(0, 3)); })
            : name.Subscribe([&](const std::string& text) { name.SetValue(text.substr(0, 3)); });
    const Disposable binding = MVVM::MVVMExtensions::BindTo(field, name);
    field->SetText("Adaline");
    EXPECT_EQ(field->Text(), "Ada");
    EXPECT_EQ(name.Value(), "Ada");
  }
}

}  // namespace
}  // namespace Assets::AOTScript::UI::Testing
