package com.bmgame.bmsdk.platform.bean;

import standin.StandIn;

public final class BmSdkOrderInfo {
  public BmSdkOrderInfo() { StandIn.created(this); }

  public void setUser_id(String value) { StandIn.called("setUser_id", value); }
  public void setProduct_id(String value) { StandIn.called("setProduct_id", value); }
  public void setServer_id(String value) { StandIn.called("setServer_id", value); }
  public void setServer_name(String value) { StandIn.called("setServer_name", value); }
  public void setRole_id(String value) { StandIn.called("setRole_id", value); }
  public void setRole_name(String value) { StandIn.called("setRole_name", value); }
  public void setProps_name(String value) { StandIn.called("setProps_name", value); }
  public void setBody(String value) { StandIn.called("setBody", value); }
  public void setCp_order_number(String value) { StandIn.called("setCp_order_number", value); }
  public void setPrice(float value) { StandIn.called("setPrice", value); }
  public void setExtra(String value) { StandIn.called("setExtra", value); }
}
