#include "core/global_event.h"

#include <unordered_map>

namespace Assets::AOTScript {
namespace {

auto& Subjects() {
  static auto& _subjects = *new std::unordered_map<std::type_index, std::shared_ptr<void>>;
  return _subjects;
}

}  // namespace

// The map is empty before the first subscriber dies, since that one's destructor may use the bus.
void GlobalEvent::Clear() { std::exchange(Subjects(), {}); }

void* GlobalEvent::Find(std::type_index type) {
  const auto found = Subjects().find(type);
  return found == Subjects().end() ? nullptr : found->second.get();
}

void GlobalEvent::Add(std::type_index type, std::shared_ptr<void> subject) { Subjects()[type] = std::move(subject); }

}  // namespace Assets::AOTScript
