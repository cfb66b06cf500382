#pragma once

#include <string>

// The records that the game fills in for `BmSdkBridge`, which keeps none of them.
namespace Assets::AOTScript::SDK::Brenmoor {

// The Android SDK brings its own configuration, and is told nothing of this one.
struct BmSdkConfig {
  std::string PackageId;
  std::string PackageName;
  std::string AppName;
  std::string AppId;
  std::string AppSecret;
  std::string PromoteId = "0";
  bool IsRelease = true;
  int PcPlatform = 2;
  bool Landscape = true;

  void Fields(auto&& field) {
    field("PackageId", PackageId);
    field("PackageName", PackageName);
    field("AppName", AppName);
    field("AppId", AppId);
    field("AppSecret", AppSecret);
    field("PromoteId", PromoteId);
    field("IsRelease", IsRelease);
    field("PcPlatform", PcPlatform);
    field("Landscape", Landscape);
  }
};

struct BmSdkPayOrder {
  std::string ProductId;
  std::string ProductName;
  std::string ProductDescription;  // The name stands in for an empty one.
  int PriceYuan = 0;
  std::string CpOrderNumber;  // The game's number of the order, which comes back in the result.
  std::string Extra = "0";
  std::string UserId;
  std::string ServerId;
  std::string ServerName;
  std::string RoleId;
  std::string RoleName;
  std::string RoleLevel;  // The Android SDK does not take it.
};

// The SDK knows these by number.
enum class BmSdkRoleReportType {
  Create = 0,
  Login = 1,
  LevelUp = 2,
  Logout = 3,
  ChooseServer = 4,
  ChooseRole = 5,
  EnterParty = 6,
  OrderSuccess = 7,
};

struct BmSdkRoleReport {
  BmSdkRoleReportType Type = BmSdkRoleReportType::Login;
  std::string ServerId;
  std::string ServerName;
  std::string RoleId;
  std::string RoleName;
  std::string RoleLevel;
  std::string RoleCreateTime;
  std::string UserId;
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
