#include "core/global_query.h"

#include <unordered_map>

#include "core/game_log.h"
#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using Logging::GameLog;

constexpr std::string_view Tag = "GlobalQuery";

auto& Handlers() {
  static auto& _handlers = *new std::unordered_map<std::type_index, std::shared_ptr<const std::any>>;
  return _handlers;
}

}  // namespace

std::shared_ptr<const std::any> GlobalQuery::Find(std::type_index request) {
  const auto found = Handlers().find(request);
  return found == Handlers().end() ? nullptr : found->second;
}

void GlobalQuery::Store(std::type_index request, std::shared_ptr<const std::any> handler) {
  if (Find(request)) {
    GameLog::LogWarning(Tag, Format("[GlobalQuery] 重复注册查询: {}, 旧的将被覆盖", ShortTypeName(request)));
  }
  Handlers()[request].swap(handler);
}

// Extracted, so that the map is whole when the handler's captures are destroyed.
void GlobalQuery::Remove(std::type_index request) { Handlers().extract(request); }

void GlobalQuery::LogMismatch(std::type_index request) {
  GameLog::LogError(Tag, Format("[GlobalQuery] 查询处理器类型不匹配: {}", ShortTypeName(request)));
}

void GlobalQuery::LogUnanswered(std::type_index request) {
  GameLog::LogError(Tag, Format("[GlobalQuery] 没有模块处理此查询: {}", ShortTypeName(request)));
}

}  // namespace Assets::AOTScript
