package com.bmgame.bmsdk.platform.bean;

public enum BmSdkRoleDataType { RoleCreate, RoleLogin, RoleLevelUp }
