/*
 * Makes the two built-in shaders by name, and materials from JSON that names one of them.
 */
#include "platform/view/material.h"

#include "platform/base/format.h"
#include "platform/base/json.h"

namespace Ovra {

Ref<Shader> Shader::Find(std::string_view name) {
  const bool gray = name == "Sprites/Gray";
  if (!gray && name != "Sprites/Default") return nullptr;
  // A new object for each call, so two shaders of one name are not the same reference. DrawsGray
  // tells what they do.
  const Ref<Shader> shader = MakeObject<Shader>(gray);
  shader->SetName(std::string(name));
  return shader;
}

Ref<Material> Material::Decode(const AssetFile& file) {
  std::string name;
  ReadJsonMember(ParseJson(AsText(file.bytes.View())), "shader", name);
  const Ref<Shader> shader = Shader::Find(name);
  if (!shader) throw InvalidDataError(Format("shader: there is no Shader named '{}'", name));
  return MakeObject<Material>(shader);
}

}  // namespace Ovra
