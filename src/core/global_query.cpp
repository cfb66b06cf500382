#include "core/global_query.h"

#include <map>
#include <utility>

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/type_name.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "GlobalQuery";

auto& Handlers() {
  static auto& _handlers = MakeImmortal<std::map<TypeId, AnyShared>>();
  return _handlers;
}

}  // namespace

AnyShared GlobalQuery::Find(TypeId request) {
  const auto found = Handlers().find(request);
  return found == Handlers().end() ? AnyShared() : found->second;
}

void GlobalQuery::Store(TypeId request, AnyShared handler) {
  if (Find(request)) {
    GameLog::LogWarning(Tag, Format("[GlobalQuery] 重复注册查询: {}, 旧的将被覆盖", ShortTypeName(request)));
  }
  std::swap(Handlers()[request], handler);  // The old one dies once the map is whole.
}

// Extracted, so that the map is whole when the handler's captures are destroyed.
void GlobalQuery::Remove(TypeId request) { Handlers().extract(request); }

void GlobalQuery::LogMismatch(TypeId request) {
  GameLog::LogError(Tag, Format("[GlobalQuery] 查询处理器类型不匹配: {}", ShortTypeName(request)));
}

void GlobalQuery::LogUnanswered(TypeId request) {
  GameLog::LogError(Tag, Format("[GlobalQuery] 没有模块处理此查询: {}", ShortTypeName(request)));
}

}  // namespace Assets::AOTScript
