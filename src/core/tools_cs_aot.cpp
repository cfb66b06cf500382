#include "core/tools_cs_aot.h"

#include "core/app_const.h"
#include "core/game_log.h"

namespace Assets::AOTScript {

using namespace Ovra;
using Logging::GameLog;

constinit Ref<ActionProcessor> ToolsCSAOT::processor;

void ToolsCSAOT::Log(std::string_view log) {
  if (AppConst::ShowLog) GameLog::Log(Tag, log);
}

void ToolsCSAOT::LogWarning(std::string_view log) {
  if (AppConst::ShowLog) GameLog::LogWarning(Tag, log);
}

void ToolsCSAOT::LogError(std::string_view log) { GameLog::LogError(Tag, log); }

}  // namespace Assets::AOTScript
