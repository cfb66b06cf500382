#include "core/tools_cs_aot.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/engine/device.h"
#include "support/engine_test.h"

namespace Assets::AOTScript {
namespace {

using namespace Ovra;
using namespace ::testing;
using Tools = ToolsCSAOT;

struct Phone final : Device {
  std::optional<std::string> model = "Model";
  std::optional<std::string> system = "System 14";
  std::vector<NetworkInterface> interfaces;

  std::string Model() const override { return model.value(); }
  std::string Name() const override { return "Name"; }
  std::string Kind() const override { return "Handheld"; }
  std::string UniqueIdentifier() const override { return "1234"; }
  std::string OperatingSystem() const override { return system.value(); }
  int MemoryMb() const override { return 4096; }
  GraphicsInfo Graphics() const override { return {.name = "Chip", .kind = "Api", .vendor = "Maker", .memoryMb = 512}; }
  std::vector<NetworkInterface> NetworkInterfaces() const override { return interfaces; }
};

class ToolsDevice : public Testing::EngineTest {
 protected:
  static Phone& UsePhone() {
    auto phone = std::make_unique<Phone>();
    Phone& result = *phone;
    Device::SetCurrent(std::move(phone));
    return result;
  }
};

TEST_F(ToolsDevice, IphoneXNeedsTheIosPlayerAndATenthGenerationModel) {
  Phone& phone = UsePhone();
  phone.model = "iPhone10,3";
  EXPECT_FALSE(Tools::IsIphoneX());

  ChangeSettings([](HostSettings& host) { host.platform = Platform::IPhone; });
  for (auto [model, expected] :
       {std::pair{"iPhone10,3", true}, {"iPhone9,10", false}, {"iPad11,1", false}, {"iPhone99999999999,1", false}}) {
    phone.model = model;
    EXPECT_EQ(Tools::IsIphoneX(), expected) << model;
  }
  phone.model.reset();
  EXPECT_FALSE(Tools::IsIphoneX());
}

TEST_F(ToolsDevice, MacAddressIsTheFirstThereIsUnlessEn0ComesSooner) {
  Phone& phone = UsePhone();
  EXPECT_EQ(Tools::GetMacAddress(), "");
  phone.interfaces = {{"lo", {}}, {"wlan0", {0x0A, 0xBC, 0x00}}, {"en0", {0x01}}};
  EXPECT_EQ(Tools::GetMacAddress(), "0ABC00");
  phone.interfaces[0].description = "en0";
  EXPECT_EQ(Tools::GetMacAddress(), "");
}

TEST_F(ToolsDevice, RealInterfacesAgreeWithTheSystemAndTheLoopbackHasNoAddress) {
  const auto interfaces = Device::Current().NetworkInterfaces();
  EXPECT_THAT(interfaces, Contains(FieldsAre("lo", IsEmpty())));
  for (const auto& [name, address] : interfaces) {
    const std::string listing = "/sys/class/net/" + name + "/address";
    if (address.empty() || !FileExists(listing)) continue;
    EXPECT_THAT(ReplaceAll(ReadTextFile(listing), ":", ""), StartsWith(ToHex(address))) << name;
  }
}

TEST_F(ToolsDevice, SystemInfoEndsBeforeAValueThatCannotBeRead) {
  Phone& phone = UsePhone();
  const std::string start = "\n设备信息：\n设备模型：Model\n设备名称：Name\n设备类型：Handheld\n设备唯一标识符：1234\n";
  EXPECT_EQ(
      Tools::GetSystemInfo(),
      start + "系统：System 14\n内存大小：4096\n显卡名称：Chip\n显卡类型：Api\n显存大小：512\n显卡供应商：Maker\n");
  phone.system.reset();
  EXPECT_EQ(Tools::GetSystemInfo(), start);
}

}  // namespace
}  // namespace Assets::AOTScript
