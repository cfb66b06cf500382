package com.bmgame.bmsdk.manager.config;

import standin.StandIn;

public final class ConfigHandler {
  public static final class Params {
    public String getPromoteId() { return StandIn.supply("getPromoteId", "promoter-7"); }
    public String getBmSdkPackageId() { return StandIn.supply("getBmSdkPackageId", "package-9"); }
  }

  private ConfigHandler() {}

  public static ConfigHandler getInstance() { return StandIn.supply("getInstance", new ConfigHandler()); }
  public Params getBmConfigParamsBean() { return StandIn.supply("getBmConfigParamsBean", new Params()); }
}
