#include "core/tools_cs_aot.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/engine/application.h"
#include "platform/engine/device.h"

namespace Assets::AOTScript {

using namespace Ovra;

bool ToolsCSAOT::IsIphoneX() {
  if (Application::Settings().platform != Platform::IPhone) return false;
  try {
    const std::string model = Device::Current().Model();
    const std::string generation = ReplaceAll(model.substr(0, model.find(',')), "iPhone", "");
    return ParseDigits<std::int32_t>(Trim(generation)).value_or(0) > 9;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ToolsCSAOT::GetMacAddress() {
  for (const auto& [description, physicalAddress] : Device::Current().NetworkInterfaces()) {
    std::string text;
    for (const std::uint8_t byte : physicalAddress) text += Format("{:02X}", byte);
    if (description == "en0" || !text.empty()) return text;
  }
  return "";
}

std::string ToolsCSAOT::GetSystemInfo() {
  std::string text = "\n设备信息：\n";
  const auto addLine = [&text](std::string_view label, const auto& value) { text += Format("{}{}\n", label, value); };
  try {
    const Device& device = Device::Current();
    addLine("设备模型：", device.Model());
    addLine("设备名称：", device.Name());
    addLine("设备类型：", device.Kind());
    addLine("设备唯一标识符：", device.UniqueIdentifier());
    addLine("系统：", device.OperatingSystem());
    addLine("内存大小：", device.MemoryMb());
    const GraphicsInfo graphics = device.Graphics();
    addLine("显卡名称：", graphics.name);
    addLine("显卡类型：", graphics.kind);
    addLine("显存大小：", graphics.memoryMb);
    addLine("显卡供应商：", graphics.vendor);
  } catch (const std::exception&) {
    // The lines so far are still worth having.
  }
  return text;
}

}  // namespace Assets::AOTScript
