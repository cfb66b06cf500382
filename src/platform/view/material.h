#pragma once

#include <string_view>
#include <utility>

#include "platform/engine/asset_store.h"

namespace Ovra {

// How colours reach the screen. "Sprites/Default" leaves them as they are, and "Sprites/Gray" keeps their brightness.
class Shader final : public Object {
 public:
  explicit Shader(bool drawsGray) : _drawsGray(drawsGray) {}

  // Nothing for any other name. Any thread.
  static Ref<Shader> Find(std::string_view name);

  bool DrawsGray() const { return _drawsGray; }

 private:
  bool _drawsGray;
};

// What a graphic or a line is drawn with. As an asset, JSON: { "shader": "Sprites/Gray" }
class Material final : public Object {
 public:
  explicit Material(Ref<Shader> shader) : _shader(std::move(shader)) {}
  static Ref<Material> Decode(const AssetFile& file);

  const Ref<Shader>& GetShader() const { return _shader; }

 private:
  Ref<Shader> _shader;
};

}  // namespace Ovra
