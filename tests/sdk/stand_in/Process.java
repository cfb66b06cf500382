package android.os;

import standin.StandIn;

public final class Process {
  private Process() {}

  public static int myPid() { return StandIn.supply("myPid", 4242); }
  public static void killProcess(int pid) { StandIn.called("killProcess", pid); }
}
