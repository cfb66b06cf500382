package com.bmgame.bmsdk.platform.bean;

import standin.StandIn;

public final class BmReportUserGameData {
  public BmReportUserGameData() { StandIn.created(this); }

  public void setUser_id(String value) { StandIn.called("setUser_id", value); }
  public void setServer_id(String value) { StandIn.called("setServer_id", value); }
  public void setServer_name(String value) { StandIn.called("setServer_name", value); }
  public void setRole_id(String value) { StandIn.called("setRole_id", value); }
  public void setRole_name(String value) { StandIn.called("setRole_name", value); }
  public void setRole_level(String value) { StandIn.called("setRole_level", value); }
  public void setRoleCreateTime(String value) { StandIn.called("setRoleCreateTime", value); }
  public void setBmSdkRoleDataType(BmSdkRoleDataType value) { StandIn.called("setBmSdkRoleDataType", value); }
  public void setType(int value) { StandIn.called("setType", value); }
}
