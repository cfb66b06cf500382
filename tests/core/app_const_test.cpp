/*
 * Checks the configuration, the addresses and data folder derived from it, and the settings that
 * AppConst keeps in a JSON record on the disk. Plain setters keep a new value in memory when the
 * disk fails, whereas a commit throws and takes its values back; text that is not UTF-8 is not
 * accepted as a user id. Several tests clear the cache of LocalDataManager to read the record as a
 * new start would. Log listeners that call setters from within a failing save show the order of
 * taking back and reporting.
 */
#include "core/app_const.h"

#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "core/asset_package_config.h"
#include "core/global_configuration.h"
#include "core/local_data_manager.h"
#include "platform/base/file.h"
#include "platform/base/json.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/resources.h"
#include "support/engine_test.h"
#include "support/file_size_limit.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;

class Constants : public Testing::EngineTest {
 protected:
  // Stores the JSON under the name of the configuration resource and loads it through the same
  // path as a shipped one.
  Ovra::Ref<AssetPackageConfig> Config(std::string_view json) {
    PutResource("CustomAssetPackageConfig.json", json);
    return Resources::Load<AssetPackageConfig>("CustomAssetPackageConfig");
  }
};

TEST_F(Constants, TheConfigurationFillsGapsClampsAndJoins) {
  // Concurrency 0 is raised to 1, retry count 9 is cut to 5, and absent values get defaults. The
  // order address " /" counts as blank and yields to the login address, which comes back with its
  // blanks.
  const auto config = Config(R"({
    "resourceEndpoints": {"playMode": 3, "defaultHostServer": "http://cdn//", "webServerUrl": "http://web"},
    "networkEndpoints": {"loginHttpBaseUrl": " http://login/ ", "orderHttpBaseUrl": " /"},
    "runtimeSettings": {"resourceDownloadMaxConcurrency": 0, "resourceDownloadRetryCount": 9, "publicKey": null}})");
  EXPECT_EQ(config->GetBootstrapPackageName(), "BootstrapPackage");
  EXPECT_EQ(config->SocketFlag(), 0x5A3C);
  EXPECT_EQ(config->ResourceDownloadMaxConcurrency(), 1);
  EXPECT_EQ(config->ResourceDownloadRetryCount(), 5);
  EXPECT_EQ(config->GetOrderHttpBaseUrl(), " http://login/ ");
  EXPECT_EQ(config->GetPlatformMainHostServer(), "http://cdn/Android");
  EXPECT_EQ(config->GetPlatformFallBackHostServer(), "Android");
  // In web mode the main host is the web server, not the default host.
  config->resourceEndpoints.playMode = PlayMode::Web;
  EXPECT_EQ(config->GetPlatformMainHostServer(), "http://web/Android");
  // The blank part is skipped and slashes at the joints are merged, but the blank inside "b c"
  // stays.
  EXPECT_EQ(ResourceEndpointConfig::CombineUrl("a/", {" ", "/b c/", "d"}), "a/b c/d");
}

TEST_F(Constants, TellsIntranetHostsFromPublicOnes) {
  // Upper case, a scheme, a port or brackets must not hide the host. 172.31 is the last private
  // block of its range, so 172.32 below is already public.
  for (const char* url : {"LOCALHOST", "build:81", "172.31.0.1", "192.168.1.1", "https://10.1.2.3/x", "127.0.0.2",
                          "[::1]", "[fe80::1]:9"}) {
    AppConst::SetNetworkEndpoints(url, "");
    EXPECT_TRUE(AppConst::IsIntranetEnvironment()) << url;
  }
  for (const char* url : {"172.32.0.1", "169.254.1.1", "a.example", "[fd00::1]", "[a00::1]"}) {
    AppConst::SetNetworkEndpoints(url, "");
    EXPECT_TRUE(AppConst::IsOuterNetworkEnvironment()) << url;
  }
}

TEST_F(Constants, NamesTheDataFolderAfterTheLoginServer) {
  EXPECT_EQ(AppConst::LocalDataEnvironmentKey(), "player-unconfigured");
  // The host is lower-cased, and a port stays unless it is the default of the scheme: 80 goes with
  // http but stays with https. Brackets and colons turn into underscores, so [::1] with port 80
  // becomes ___1__80.
  for (auto [url, key] : {std::pair{"10.0.0.5:8080", "player-10.0.0.5_8080"},
                          {"http://Login.Example:80/a", "player-login.example"},
                          {"https://[::1]:80", "player-___1__80"},
                          {"登录.example", "player-登录.example"}}) {
    AppConst::SetNetworkEndpoints(url, "");
    EXPECT_EQ(AppConst::LocalDataEnvironmentKey(), key);
  }
  ChangeSettings([](HostSettings& settings) { settings.isEditor = true; });
  EXPECT_THAT(AppConst::LocalDataEnvironmentKey(), StartsWith("editor-"));
}

TEST_F(Constants, BuildsUrlsFromTheConfigurationOrAValidOverride) {
  EXPECT_ERROR(AppConst::BuildWebUrl("a"), InvalidOperationError, StartsWith("登录 HTTP 根地址未配置"));
  EXPECT_ERROR(AppConst::BuildOrderUrl("a"), InvalidOperationError, StartsWith("订单 HTTP 根地址未配置"));
  // AppConst picks this configuration up without a call of Init.
  Config(R"({"networkEndpoints": {"loginHttpBaseUrl": "http://login/", "orderHttpBaseUrl": "http://order"}})");
  EXPECT_EQ(AppConst::BuildVersionCheckUrl(), "http://login/login/version");
  EXPECT_EQ(AppConst::BuildOrderUrl("//pay"), "http://order/pay");

  // The login address is valid and gets trimmed; the order address is not, so orders go to the
  // login server without a warning.
  AppConst::SetNetworkEndpoints(" other:81/ ", "not a url");
  // An invalid login address discards the whole call, including its valid order address.
  AppConst::SetNetworkEndpoints(" // ", "http://ignored");
  EXPECT_EQ(AppConst::BuildWebUrl("/"), "other:81");
  EXPECT_EQ(AppConst::OrderBase(), "other:81");
  EXPECT_THAT(log.Lines(), ElementsAre("W [AppConst] [AppConst] 登录地址无效（ // ），忽略本次覆盖。"));
}

TEST_F(Constants, ACommittedVersionIsStoredAndServesOnlyItsAppVersion) {
  AppConst::Init(*Config(R"({"runtimeSettings": {"mainVersion": "7"}})"));
  EXPECT_ERROR(AppConst::CommitResourceVersion(0), ArgumentOutOfRangeError, "资源版本必须大于 0。");
  // The refused commit changed nothing: this is the version in use without a commit.
  EXPECT_EQ(AppConst::ResVersion(), 100);
  EXPECT_FALSE(AppConst::CanUseReadyBootstrapVersion());

  AppConst::SetUserID("u1");
  // One commit writes the version in use, the ready version and the app version that it belongs
  // to, here the main version "7".
  AppConst::CommitResourceVersion(120);
  EXPECT_TRUE(AppConst::CanUseReadyBootstrapVersion());
  EXPECT_EQ(ReadTextFile(DataFolder() / "LocalData/player-unconfigured/GlobalConfiguration.json"), R"({
  "musicVolume": 1.0,
  "soundVolume": 1.0,
  "language": "zh-CN",
  "UserID": "u1",
  "ResourcesVersion": 120,
  "ReadyBootstrapVersion": 120,
  "ReadyBootstrapAppVersion": "7"
})");
  // The stored "7" no longer matches, so the version is not offered to another app version.
  AppConst::AppVersion = "8";
  EXPECT_FALSE(AppConst::CanUseReadyBootstrapVersion());
}

// As the settings window stores a volume in decibels.
TEST_F(Constants, AVolumeThatIsNotFiniteStaysAndLetsTheRecordBeSaved) {
  auto& store = LocalDataManager::Instance();
  AppConst::SetUserID("u0");
  const auto settings = store.Load<GlobalConfiguration>(GlobalConfiguration::Key);
  // JSON has no number for infinity, so a plain writer would fail here and block every later save
  // of the whole record.
  settings->musicVolume = -std::numeric_limits<float>::infinity();
  EXPECT_TRUE(store.Save(GlobalConfiguration::Key, settings));
  AppConst::CommitResourceVersion(120);
  AppConst::SetUserID("u1");
  store.ClearCache();  // As the next start finds the record.
  EXPECT_EQ(AppConst::ReadyBootstrapVersion(), 120);
  EXPECT_EQ(AppConst::UserID(), "u1");
  EXPECT_EQ(store.Load<GlobalConfiguration>(GlobalConfiguration::Key)->musicVolume,
            -std::numeric_limits<float>::infinity());
  EXPECT_THAT(log.Lines(), IsEmpty());
}

// The common field "uid" of every request is AppConst::UserID().
TEST_F(Constants, ASettingServesTheRestOfTheRunWhenTheDiskFailsButACommitOrTextThatIsNotUtf8IsNotKept) {
  AppConst::CommitResourceVersion(120);
  AppConst::SetUserID("u1");
  const auto record = LocalDataManager::Instance().Load<GlobalConfiguration>(GlobalConfiguration::Key);
  const std::filesystem::path file = DataFolder() / "LocalData/player-unconfigured/GlobalConfiguration.json";
  const std::string stored = ReadTextFile(file);

  AppConst::SetUserID("\xD5\xC5\xC8\xFD");  // A name in GBK, which would stop every later save.
  EXPECT_EQ(AppConst::UserID(), "u1");
  {
    // The record is longer than 16 bytes, so each save in this block fails, until the limit ends
    // with the scope.
    const auto full = Testing::LimitFileSize(16);
    EXPECT_ERROR(AppConst::CommitResourceVersion(121), Error, AllOf(HasSubstr("121"), HasSubstr("File too large")));
    // Unlike the commit, these setters do not throw; they log the failure and keep the value for
    // the run.
    AppConst::SetResVersion(122);
    AppConst::SetUserID("u2");  // Player u2 logs in on a full disk.
  }
  EXPECT_EQ(AppConst::ReadyBootstrapVersion(), 120);  // So that a retry of the update commits it again.
  EXPECT_EQ(AppConst::ResVersion(), 122);
  EXPECT_EQ(AppConst::UserID(), "u2");
  // The failures must not swap the cached object, as others may hold a reference to it.
  EXPECT_EQ(LocalDataManager::Instance().Load<GlobalConfiguration>(GlobalConfiguration::Key), record);
  EXPECT_EQ(ReadTextFile(file), stored);
  // One message for the refused id, then one for each of the three saves on the full disk.
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("UserID: the text is not UTF-8"), HasSubstr("File too large"),
                                       HasSubstr("File too large"), HasSubstr("File too large")));

  // A save writes the whole record, so this one also brings the user id to the disk that could not
  // be stored before.
  AppConst::CommitResourceVersion(121);
  LocalDataManager::Instance().ClearCache();  // As the next start finds the record.
  EXPECT_EQ(AppConst::ReadyBootstrapVersion(), 121);
  EXPECT_EQ(AppConst::UserID(), "u2");
}

// The settings window keeps a language name as an older server sent it, in Latin-1, and its own save is refused.
TEST_F(Constants, ACommitStoppedByTextThatIsNotUtf8NamesTheValue) {
  AppConst::SetUserID("u0");
  auto& store = LocalDataManager::Instance();
  const auto settings = store.Load<GlobalConfiguration>(GlobalConfiguration::Key);
  // The literal is split because the letter a after \xE7 would be read as a further hex digit.
  settings->language =
      "fran\xE7"
      "ais";
  // The refused save leaves the text in the cached record, so the next save, made by the commit,
  // stumbles over it too.
  EXPECT_FALSE(store.Save(GlobalConfiguration::Key, settings));
  try {
    AppConst::CommitResourceVersion(120);
    ADD_FAILURE() << "The commit did not throw.";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("language: the text is not UTF-8"));
    // The cause keeps the original JSON error, while the outer message names the field.
    EXPECT_THROW(std::rethrow_exception(error.Cause()), JsonError);
  }
  // The commit has taken its version back, so no ready version remains.
  EXPECT_EQ(AppConst::ReadyBootstrapVersion(), 0);
  AppConst::SetUserID("u1");  // Another player logs in: whose id the file could hold.
  EXPECT_EQ(AppConst::UserID(), "u1");
}

TEST_F(Constants, AListenerToAFailedSaveReadsWhatStaysAndWhatItSetsStays) {
  AppConst::CommitResourceVersion(120);
  std::vector<std::pair<std::string, int>> seen;
  const auto listening = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) {
    if (message.text.find("Save failed") == std::string::npos) return;
    seen.emplace_back(AppConst::UserID(), AppConst::ReadyBootstrapVersion());
    // The second message comes from the commit. The setter called here fails to save as well and
    // re-enters the listener, and the exact count of 2 keeps that from going on.
    if (seen.size() == 2) AppConst::SetResVersion(7);  // Whose save fails too.
  });
  {
    const auto full = Testing::LimitFileSize(16);
    AppConst::SetUserID("u2");
    EXPECT_ERROR(AppConst::CommitResourceVersion(121), Error, HasSubstr("121"));
  }
  // The second entry shows 120, not 121: the commit takes its values back before it reports. The
  // third comes from the nested save.
  EXPECT_THAT(seen, ElementsAre(Pair("u2", 120), Pair("u2", 120), Pair("u2", 120)));
  // Taking back after the report would have overwritten this 7.
  EXPECT_EQ(AppConst::ResVersion(), 7);
}

TEST_F(Constants, WhatAListenerSetsStaysWhenTheValueBeingSavedIsTakenBack) {
  AppConst::SetUserID("u0");
  const auto listening = EngineLog::MessageLogged().Subscribe([&](const LogMessage& message) {
    // The check for 7 lets the listener set the version once, even if its own save logs the same
    // message again.
    if (message.text.find("not UTF-8") != std::string::npos && AppConst::ResVersion() != 7) AppConst::SetResVersion(7);
  });
  AppConst::SetUserID("\xD5\xC5\xC8\xFD");
  // Just the refused id is restored; bringing back the whole earlier record would lose the version
  // set by the listener.
  EXPECT_EQ(AppConst::UserID(), "u0");
  EXPECT_EQ(AppConst::ResVersion(), 7);
}

TEST_F(Constants, KnowsThePlatformCodes) {
  using enum Platform;
  // The codes are not unique: IPhone and MacPlayer share 1.
  for (auto [platform, code] :
       {std::pair{Android, 2}, {IPhone, 1}, {WindowsPlayer, 4}, {WindowsEditor, 3}, {MacEditor, 5}, {MacPlayer, 1}}) {
    ChangeSettings([&](HostSettings& settings) { settings.platform = platform; });
    EXPECT_EQ(AppConst::curPlatform(), code);
  }
}

}  // namespace
}  // namespace Assets::AOTScript
