#pragma once

#include <string_view>

namespace Assets::AOTScript::Asset {

// The names and locations that the client, the hot-update code and the content build agree on.
struct PackageLaunchSettings {
  using Text = std::string_view;

  PackageLaunchSettings() = delete;

  // The build configuration among the built-in resources.
  static constexpr Text ConfigResourcePath = "CustomAssetPackageConfig";

  static constexpr Text BootstrapPackageName = "BootstrapPackage";
  static constexpr Text BootstrapAssetPackageName = "BootstrapAssetPackage";
  static constexpr Text MainDllPackageName = "MainDllPackage";
  static constexpr Text MainAssetPackageName = "MainAssetPackage";
  static constexpr Text ConfigAssetPackageName = "ConfigAssetPackage";
  static constexpr Text SceneAssetPackageName = "SceneAssetPackage";

  static constexpr Text BootstrapDllDirectoryLocation = "Assets/000Resource/Bootstrap/DLL";
  static constexpr Text BootstrapMetadataDirectoryLocation = "Assets/000Resource/Bootstrap/MetadataDLL";
  static constexpr Text MainDllDirectoryLocation = "Assets/000Resource/MainDll";
  static constexpr Text NeedLoadDllFileName = "need_load_dll.txt";

  static constexpr Text BootstrapMetadataManifestLocation =
      "Assets/000Resource/Bootstrap/MetadataDLL/need_load_dll.txt";
  static constexpr Text BootstrapDllManifestLocation = "Assets/000Resource/Bootstrap/DLL/need_load_dll.txt";
  static constexpr Text BootstrapLauncherLocation = "Assets/000Resource/Bootstrap/Prefab/Launcher.prefab";
  static constexpr Text BootstrapLaunchWindowLocation = "Assets/000Resource/Bootstrap/Prefab/LaunchUI.prefab";
  static constexpr Text BootstrapHotUpdateBackgroundLocation = "Assets/000Resource/BootstrapAsset/HotUpdatNewBg.prefab";
  static constexpr Text SharedBackdropContentLocation = "Assets/000Resource/Bootstrap/UIScene/UIScene.prefab";
  static constexpr Text SharedBackdropContentPackageName = "BootstrapPackage";
  static constexpr Text MainDllManifestLocation = "Assets/000Resource/MainDll/need_load_dll.txt";
  static constexpr Text MainLauncherLocation = "Assets/000Resource/Main/UI/Prefab/Launcher.prefab";
};

}  // namespace Assets::AOTScript::Asset
