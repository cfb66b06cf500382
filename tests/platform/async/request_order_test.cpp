#include "platform/async/request_order.h"

#include <deque>
#include <string>

#include "support/engine_test.h"

namespace Ovra::Testing {
namespace {

using Requests = EngineTest;

// Notes the name of the request once it may take effect, or its small letter if it never will.
Task<> Note(const RequestOrder::Turn* turn, char name, std::string* notes) {
  *notes += co_await turn->Come() ? name : static_cast<char>(name - 'A' + 'a');
}

TEST_F(Requests, EachWaitsForTheOnesBeforeItUnlessALaterReplacementOvertakesThem) {
  RequestOrder order;
  std::deque<RequestOrder::Turn> turns;
  std::string notes;
  for (const char name : std::string("ABCDEF")) {
    Note(&turns.emplace_back(order.Take(/*replaces=*/name == 'D')), name, &notes).Forget();
  }
  EXPECT_EQ(notes, "AD");
  turns[0].TakeEffect();
  EXPECT_EQ(notes, "ADB");
  turns[4] = order.Take(false);  // E ends before its turn comes, and G waits for F.
  EXPECT_EQ(notes, "ADBe");
  Note(&turns[4], 'G', &notes).Forget();
  turns[3].TakeEffect();  // D overtakes C; the rest wait for F, the first that is neither ended nor overtaken.
  EXPECT_EQ(notes, "ADBecF");
  turns[5].TakeEffect();
  EXPECT_EQ(notes, "ADBecFG");
}

TEST_F(Requests, AChainOfTurnsThatLetEachOtherGoOnLeavesTheStackFlat) {
  RequestOrder order;
  RequestOrder::Turn first = order.Take(false);
  std::deque<RequestOrder::Turn> turns;
  int inEffect = 0;
  const auto request = [](RequestOrder::Turn* turn, int* inEffect) -> Task<> {
    if (co_await turn->Come()) turn->TakeEffect();
    ++*inEffect;
  };
  for (int i = 0; i < 100'000; ++i) request(&turns.emplace_back(order.Take(false)), &inEffect).Forget();
  first.TakeEffect();
  EXPECT_EQ(inEffect, 100'000);
}

}  // namespace
}  // namespace Ovra::Testing
