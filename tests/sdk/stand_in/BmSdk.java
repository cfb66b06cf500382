package com.bmgame.bmsdk.openapi;

import com.bmgame.bmsdk.platform.bean.BmReportUserGameData;
import com.bmgame.bmsdk.platform.bean.BmSdkOrderInfo;
import com.bmgame.bmsdk.wrapper.BmSdkListener;
import standin.StandIn;

/** Answers with success on a thread of its own. The result of a payment is left to the test. */
public final class BmSdk {
  private BmSdk() {}

  public static void init(StandIn.Activity activity, BmSdkListener listener) {
    StandIn.called("init", activity, listener);
    StandIn.listen(listener);
    StandIn.answer("init", () -> listener.onInitFinish(0, "ready"));
  }

  public static void login() {
    StandIn.called("login");
    StandIn.answer("login", () -> StandIn.listener().onLoginFinish(0, StandIn.user(), ""));
  }

  public static void logout() {
    StandIn.called("logout");
    StandIn.answer("logout", () -> StandIn.listener().onLogoutFinish(0, ""));
  }

  public static void onExitGame() {
    StandIn.called("onExitGame");
    StandIn.answer("onExitGame", () -> StandIn.listener().onGameExit());
  }

  public static void pay(BmSdkOrderInfo order) throws Exception {
    StandIn.answerInsidePay();
    StandIn.called("pay", order);
  }

  public static void doReportRoleInfo(BmReportUserGameData data) { StandIn.called("doReportRoleInfo", data); }
  public static void openUserCenter() { StandIn.called("openUserCenter"); }
  public static void showAgeTips() { StandIn.called("showAgeTips"); }
  public static void hideAgeTips() { StandIn.called("hideAgeTips"); }
  public static void openLog(boolean enable) { StandIn.called("openLog", enable); }
}
