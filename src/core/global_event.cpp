#include "core/global_event.h"

#include <map>

#include "platform/base/immortal.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;

auto& Subjects() {
  static auto& _subjects = MakeImmortal<std::map<TypeId, std::shared_ptr<void>>>();
  return _subjects;
}

}  // namespace

// The map is empty before the first subscriber dies, since that one's destructor may use the bus.
void GlobalEvent::Clear() { std::exchange(Subjects(), {}); }

void* GlobalEvent::Find(TypeId type) {
  const auto found = Subjects().find(type);
  return found == Subjects().end() ? nullptr : found->second.get();
}

void GlobalEvent::Add(TypeId type, std::shared_ptr<void> subject) { Subjects()[type] = std::move(subject); }

}  // namespace Assets::AOTScript
