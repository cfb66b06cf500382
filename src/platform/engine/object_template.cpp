/*
 * Parses a template once into a tree of `Node`s and builds a new object tree from it on each call.
 * `Builder::AddObjects` creates the objects and adds their components, then `ReadFields` fills the
 * components in, so that links can reach the whole tree. The root stays inactive throughout, and
 * `Instantiate` sets its stored activity last. A failure in either pass destroys the half-built
 * tree and is thrown on with the place it came from.
 */
#include "platform/engine/object_template.h"

#include <array>
#include <vector>

#include "platform/base/format.h"
#include "platform/base/json.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/field_reader.h"

namespace Ovra {
namespace {

#ifdef OVRA_DEVELOPMENT_BUILD
constexpr bool TellsOfUnaskedFields = true;
#else
constexpr bool TellsOfUnaskedFields = false;
#endif

}  // namespace

struct ObjectTemplate::Node {
  std::string name;
  bool active = true;
  int layer = 0;
  std::array<double, 3> position{};
  std::array<double, 3> rotation{};
  std::array<double, 3> scale{1, 1, 1};
  std::vector<Json> components;
  std::vector<Node> children;

  void Fields(auto&& field) {
    field("name", name);
    field("active", active);
    field("layer", layer);
    field("position", position);
    field("rotation", rotation);
    field("scale", scale);
    field("components", components);
    field("children", children);
  }

  Pose LocalPose() const {
    const auto vector = [](const std::array<double, 3>& parts) { return Vector3{parts[0], parts[1], parts[2]}; };
    return {vector(position), Rotation::FromDegrees(vector(rotation)), vector(scale)};
  }
};

// Fills an inactive root in two passes, so that a field can name a component further down.
class ObjectTemplate::Builder {
 public:
  void AddObjects(const Node& node, SceneObject& object) {
    _place = Format("'{}'", object.Name());
    object.SetLayer(node.layer);
    object.GetTransform()->SetLocalPose(node.LocalPose());
    for (const Json& fields : node.components) {
      std::string type;
      ReadJsonMember(fields, "type", type);
      _unread.push_back({ComponentRegistry::Add(object, type), &fields, Format("{} of '{}'", type, object.Name())});
    }
    for (const Node& childNode : node.children) {
      const Ref<SceneObject> child = SceneObject::Create(childNode.name);
      child->SetActive(childNode.active);
      // Comes before the call below sets the local pose, which is thereby relative to this parent.
      child->GetTransform()->SetParent(object.GetTransform());
      AddObjects(childNode, *child);
    }
  }

  // With `findsUnaskedFields`, it notes the fields that no component asked for.
  void ReadFields(AssetStore& store, bool findsUnaskedFields) {
    for (const auto& [component, fields, place] : _unread) {
      _place = place;
      const FieldReader reader(*fields, component->Owner(), store, findsUnaskedFields);
      // Written straight to the member, as the root is still inactive: `SetActive` reconciles the
      // components later.
      reader.Read("enabled", component->_enabled);
      component->ReadFields(reader);
      if (!findsUnaskedFields) continue;
      for (const auto& field : fields->items()) {
        // "type" was read by `AddObjects` and not through the reader, so it would look unasked.
        if (field.key() != "type" && !reader.Asked(field.key())) {
          _unasked.push_back(Format("{} reads no field '{}'", place, field.key()));
        }
      }
    }
  }

  // What was being built last.
  const std::string& Place() const { return _place; }

  // Fields that no component asked for, which are most likely misspelt.
  const std::vector<std::string>& UnaskedFields() const { return _unasked; }

 private:
  struct Unread {
    Ref<Component> component;
    // Points into the template's own tree, which is not changed after parsing and outlives the
    // builder.
    const Json* fields;
    std::string place;
  };

  std::vector<Unread> _unread;
  std::string _place;
  std::vector<std::string> _unasked;
};

Ref<ObjectTemplate> ObjectTemplate::Decode(const AssetFile& file) { return MakeObject<ObjectTemplate>(file); }

ObjectTemplate::ObjectTemplate(const AssetFile& file)
    : _location(file.location), _store(file.store), _root(std::make_unique<Node>()) {
  ReadJson(ParseJson(AsText(file.bytes.View())), *_root);
}

// Defined here because `unique_ptr` needs the complete `Node` to delete it.
ObjectTemplate::~ObjectTemplate() = default;

Ref<SceneObject> ObjectTemplate::Instantiate(std::optional<Vector3> position) const {
  const Ref<SceneObject> root = InstantiateInactive();
  // Moved before it is activated, so that the first steps already see this position.
  if (position) root->GetTransform()->SetPosition(*position);
  root->SetActive(_root->active);
  return root;
}

Ref<SceneObject> ObjectTemplate::InstantiateInactive() const {
  const Ref<SceneObject> root = SceneObject::Create(_root->name.empty() ? Name() : _root->name);
  // Comes before any component is added, or first steps could run with the fields still unread.
  root->SetActive(false);
  // Once for each template: a template that is used often would say the same in every frame.
  const bool tellsOfUnaskedFields = TellsOfUnaskedFields && !_toldOfUnaskedFields;
  Builder builder;
  try {
    builder.AddObjects(*_root, *root);
    builder.ReadFields(*_store, tellsOfUnaskedFields);
  } catch (...) {
    root->DestroyNow();
    const std::exception_ptr cause = std::current_exception();
    // For a bad field of a Hinge, the text reads "Cannot instantiate 'Door': Hinge of 'Door': "
    // and then the cause.
    throw InvalidDataError(Format("Cannot instantiate '{}': {}: {}", _location, builder.Place(), MessageOf(cause)),
                           cause);
  }
  if (tellsOfUnaskedFields) {
    // Set only after a build that succeeded, so a failed one leaves the warnings to the next, and
    // before writing, so a listener that instantiates this template does not repeat them.
    _toldOfUnaskedFields = true;
    for (const std::string& field : builder.UnaskedFields()) {
      EngineLog::Write(LogKind::Warning, Format("'{}': {}.", _location, field));
    }
  }
  return root;
}

}  // namespace Ovra
