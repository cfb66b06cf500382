#include <array>
#include <cmath>
#include <locale>

#include "core/debug_log_core.h"
#include "platform/async/worker.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/engine/device.h"

namespace Assets::AOTScript::Diagnostics {
namespace {

using namespace Ovra;

constexpr std::string_view DefaultLogFileName = "runtime_log.txt";

// With the decimal separator of the process's locale, but never its grouping.
std::string Fixed(float value, int decimals) {
  const char separator = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
  return ReplaceAll(Format("{:.{}f}", value, decimals), ".", std::string(1, separator));
}

}  // namespace

std::string DebugLogCore::BuildTextSnapshot() {
  constexpr std::array LevelNames{"Log", "Warning", "Error", "Assert", "Exception"};
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    const auto entry = GetAt(i);
    text +=
        Format("[{}][{}s][{}][fps {}][{}mb]", LevelNames.at(static_cast<std::size_t>(entry->Level())),
               Fixed(entry->TimeSeconds(), 3), entry->SceneName(), Fixed(entry->Fps(), 1), Fixed(entry->MemoryMb(), 1));
    if (entry->Count() > 1) text += Format("[x{}]", entry->Count());
    text += Format(" {}\n", entry->Condition());
    if (!entry->StackTrace().empty()) text += entry->StackTrace() + '\n';
  }
  return text;
}

std::string DebugLogCore::GetDeviceInfoText() {
  std::string text;
  const auto line = [&](std::string_view label, const auto& value) { text += Format("{}{}\n", label, value); };
  try {
    const HostSettings application = Application::Settings();
    line("应用版本：", application.version);
    line("运行平台：", ToString(application.platform));

    const Device& device = Device::Current();
    line("设备型号：", device.Model());
    line("设备名称：", device.Name());
    line("设备类型：", device.Kind());
    line("操作系统：", device.OperatingSystem());
    line("处理器：", Format("{} × {}", device.ProcessorType(), device.ProcessorCount()));
    line("系统内存：", Format("{} MB", device.MemoryMb()));

    const GraphicsInfo graphics = device.Graphics();
    line("显卡：", graphics.name);
    line("显卡类型：", graphics.kind);
    line("显存：", Format("{} MB", graphics.memoryMb));
    line("显卡供应商：", graphics.vendor);
    line("图形接口：", graphics.version);
    line("最大纹理尺寸：", graphics.maxTextureSize);

    const std::string dpi = Screen::Dpi() > 0 ? Format("  DPI {}", std::lround(Screen::Dpi())) : "";
    line("分辨率：", Format("{} × {}{}", Screen::Width(), Screen::Height(), dpi));
  } catch (...) {
    line("读取设备信息失败：", MessageOf(std::current_exception()));
  }
  return text;
}

Task<std::string> DebugLogCore::SaveToFileAsync(std::string fileName, std::stop_token cancellationToken) {
  const auto path = std::filesystem::path(Application::Settings().persistentDataPath) /
                    (IsBlank(fileName) ? DefaultLogFileName : fileName);
  const std::string text = std::string(ByteOrderMark) + BuildTextSnapshot();  // Here: the history is the main thread's.
  try {
    co_await RunOnWorker([&] {
      AtomicFileWriter::DropAbandonedDraftsOf(path);  // What the saves of killed processes left.
      WriteFileAtomically(path, AsBytes(text));
    });
  } catch (...) {
    if (!cancellationToken.stop_requested()) throw;
  }
  ThrowIfCancelled(cancellationToken);
  co_return path.string();
}

}  // namespace Assets::AOTScript::Diagnostics
