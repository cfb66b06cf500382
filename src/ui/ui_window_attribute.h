#pragma once

#include <cstdint>
#include <string_view>

#include "core/package_launch_settings.h"

namespace Assets::AOTScript::UI {

// The value of a layer is the sorting order of its canvas: a higher one draws above a lower one.
enum class UILayer : std::int32_t { Scene = 0, Background = 100, Fixed = 200, Normal = 300, Popup = 400, Top = 500 };

// Where the asset of a window class is, and how its windows are kept. A class declares it as a public member, which
// its subclasses inherit:
//
//   static constexpr UIWindowAttribute Attribute{"Assets/UI/Login.prefab", UILayer::Normal};
class UIWindowAttribute {
 public:
  constexpr UIWindowAttribute(std::string_view path, UILayer layer,
                              std::string_view packageName = Asset::PackageLaunchSettings::MainAssetPackageName,
                              bool isPersistent = false, bool allowMultiple = false)
      : _path(path),
        _layer(layer),
        _packageName(packageName),
        _isPersistent(isPersistent),
        _allowMultiple(allowMultiple) {}

  constexpr std::string_view Path() const { return _path; }
  constexpr UILayer Layer() const { return _layer; }
  constexpr std::string_view PackageName() const { return _packageName; }

  // A closed window is kept, hidden, for the next opening. Without effect if `AllowMultiple`.
  constexpr bool IsPersistent() const { return _isPersistent; }

  // Every opening makes a new window.
  constexpr bool AllowMultiple() const { return _allowMultiple; }

 private:
  std::string_view _path;
  UILayer _layer;
  std::string_view _packageName;
  bool _isPersistent;
  bool _allowMultiple;
};

}  // namespace Assets::AOTScript::UI
