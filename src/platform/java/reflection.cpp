#include "platform/java/reflection.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/base/format.h"
#include "platform/base/text.h"

namespace Ovra::Jni {
namespace {

constexpr std::int32_t StaticModifier = 0x8;

struct Primitive {
  std::string_view name;
  std::string_view descriptor;
  std::string_view box;  // Empty where no plain value stands for it.
};

constexpr Primitive Boolean{"boolean", "Z", "java.lang.Boolean"};
constexpr Primitive Int{"int", "I", "java.lang.Integer"};
constexpr Primitive Long{"long", "J", "java.lang.Long"};
constexpr Primitive Float{"float", "F", "java.lang.Float"};
constexpr Primitive Double{"double", "D", "java.lang.Double"};
constexpr Primitive Byte{"byte", "B", "java.lang.Byte"};
constexpr Primitive Short{"short", "S", "java.lang.Short"};
constexpr Primitive Char{"char", "C", ""};
constexpr Primitive Void{"void", "V", ""};
constexpr std::array Primitives{&Boolean, &Int, &Long, &Float, &Double, &Byte, &Short, &Char, &Void};

const Primitive* FindPrimitive(std::string_view Primitive::* key, std::string_view value) {
  const auto found = std::ranges::find(Primitives, value, key);
  return found != Primitives.end() ? *found : nullptr;
}

const Primitive* PrimitiveOf(const JavaValue& value) {
  if (std::holds_alternative<bool>(value)) return &Boolean;
  if (std::holds_alternative<std::int32_t>(value)) return &Int;
  if (std::holds_alternative<std::int64_t>(value)) return &Long;
  if (std::holds_alternative<float>(value)) return &Float;
  if (std::holds_alternative<double>(value)) return &Double;
  return nullptr;
}

// Of a class or a member.
std::string NameOf(const JavaObject& reflected) {
  return ReadString(Call<JavaObject>(reflected, "getName", "()Ljava/lang/String;"));
}

// A type as a JNI signature spells it.
std::string DescriptorOf(std::string_view typeName) {
  if (const Primitive* primitive = FindPrimitive(&Primitive::name, typeName)) return std::string(primitive->descriptor);
  const std::string path = ReplaceAll(typeName, ".", "/");
  return path.starts_with('[') ? path : Format("L{};", path);
}

JavaObject Box(const JavaValue& value) {
  if (const auto* object = std::get_if<JavaObject>(&value)) return *object;
  if (const auto* text = std::get_if<std::string>(&value)) return NewString(*text);
  const Primitive* primitive = PrimitiveOf(value);
  if (!primitive) return {};
  const std::string signature = Format("({}){}", primitive->descriptor, DescriptorOf(primitive->box));
  return std::get<JavaObject>(Invoke(CallKind::Static, SystemClass(primitive->box), "valueOf", signature, {value}));
}

struct Argument {
  const Primitive* primitive;
  JavaObject boxed;
};

struct Parameter {
  explicit Parameter(JavaObject reflected)
      : type(std::move(reflected)), typeName(NameOf(type)), primitive(FindPrimitive(&Primitive::name, typeName)) {}

  bool Takes(const Argument& argument) const {
    if (primitive) return primitive == argument.primitive;
    return !argument.boxed || IsAssignable(ClassOf(argument.boxed), type);
  }

  // Both take the same argument.
  bool IsAsSpecificAs(const Parameter& other) const { return primitive || IsAssignable(type, other.type); }

  JavaObject type;
  std::string typeName;
  const Primitive* primitive;
};

struct Overload {
  explicit Overload(JavaObject reflected) : member(std::move(reflected)) {
    for (const JavaObject& type : ElementsOf(Call<JavaObject>(member, "getParameterTypes", "()[Ljava/lang/Class;"))) {
      parameters.emplace_back(type);
    }
  }

  bool Takes(const std::vector<Argument>& arguments) const {
    return std::ranges::equal(parameters, arguments, &Parameter::Takes);
  }

  bool IsAsSpecificAs(const Overload& other) const {
    return std::ranges::equal(parameters, other.parameters, &Parameter::IsAsSpecificAs);
  }

  std::string Signature(CallKind kind) const {
    std::string signature = "(";
    for (const Parameter& parameter : parameters) signature += DescriptorOf(parameter.typeName);
    if (kind == CallKind::Constructor) return signature + ")V";
    return signature + ')' + DescriptorOf(NameOf(Call<JavaObject>(member, "getReturnType", "()Ljava/lang/Class;")));
  }

  JavaObject member;
  std::vector<Parameter> parameters;
};

std::vector<JavaObject> MembersOf(const JavaObject& owner, CallKind kind, std::string_view name) {
  if (kind == CallKind::Constructor) {
    return ElementsOf(Call<JavaObject>(owner, "getConstructors", "()[Ljava/lang/reflect/Constructor;"));
  }

  std::vector<JavaObject> methods = ElementsOf(Call<JavaObject>(owner, "getMethods", "()[Ljava/lang/reflect/Method;"));
  std::erase_if(methods, [&](const JavaObject& method) {
    if (NameOf(method) != name) return true;
    const bool isStatic = (Call<std::int32_t>(method, "getModifiers", "()I") & StaticModifier) != 0;
    return isStatic != (kind == CallKind::Static);
  });
  return methods;
}

// Types only: a value may be a secret.
std::string DescribeTypes(const std::vector<Argument>& arguments) {
  std::string types;
  for (const auto& [primitive, boxed] : arguments) {
    if (!types.empty()) types += ", ";
    types += primitive ? std::string(primitive->name) : boxed ? NameOf(ClassOf(boxed)) : "null";
  }
  return types;
}

Overload Resolve(const JavaObject& owner, CallKind kind, std::string_view name,
                 const std::vector<Argument>& arguments) {
  std::optional<Overload> best;
  for (const JavaObject& member : MembersOf(owner, kind, name)) {
    Overload overload(member);
    if (overload.Takes(arguments) && (!best || overload.IsAsSpecificAs(*best))) best = std::move(overload);
  }
  if (best) return *std::move(best);
  throw JavaError(Format("The Java class {} has no public {}{}({}).", NameOf(owner),
                         kind == CallKind::Static ? "static " : "", name, DescribeTypes(arguments)));
}

}  // namespace

JavaValue InvokeBestFit(CallKind kind, const JavaObject& target, std::string_view name,
                        const JavaArguments& arguments) {
  std::vector<Argument> offered;
  for (const JavaValue& argument : arguments) offered.push_back({PrimitiveOf(argument), Box(argument)});
  const Overload overload = Resolve(kind == CallKind::Instance ? ClassOf(target) : target, kind, name, offered);

  JavaArguments passed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    passed.push_back(overload.parameters[i].primitive ? arguments[i] : offered[i].boxed);
  }
  const JavaValue result = Invoke(kind, target, name, overload.Signature(kind), passed);
  const auto* object = std::get_if<JavaObject>(&result);
  return object && kind != CallKind::Constructor ? Unbox(*object) : result;
}

JavaValue Unbox(const JavaObject& object) {
  if (!object) return {};
  const std::string className = NameOf(ClassOf(object));
  if (className == "java.lang.String") return ReadString(object);
  const Primitive* primitive = FindPrimitive(&Primitive::box, className);
  if (!primitive) return object;
  return Invoke(CallKind::Instance, object, Format("{}Value", primitive->name), Format("(){}", primitive->descriptor));
}

}  // namespace Ovra::Jni
