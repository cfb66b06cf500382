#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes.h"

namespace Ovra {

// What draws the frames. The defaults say that nothing does.
struct GraphicsInfo {
  std::string name = "None";
  std::string kind = "None";
  std::string vendor = "None";
  std::string version = "None";
  int memoryMb = 0;
  int maxTextureSize = 0;
};

struct NetworkInterface {
  std::string description;  // Such as "eth0".
  Bytes physicalAddress;    // Empty without one, as for the loopback.
};

// Facts about the machine, read from the operating system on demand. A read may throw. Main thread only.
class Device {
 public:
  virtual ~Device() = default;

  static const Device& Current();

  // For a host that knows better, such as one on a phone or one with a display.
  static void SetCurrent(std::unique_ptr<Device> device);

  virtual std::string Model() const;
  virtual std::string Name() const;
  virtual std::string Kind() const;  // "Desktop", "Handheld" or "Console".
  virtual std::string UniqueIdentifier() const;
  virtual std::string OperatingSystem() const;
  virtual std::string ProcessorType() const;
  virtual int ProcessorCount() const;
  virtual int MemoryMb() const;
  virtual GraphicsInfo Graphics() const { return {}; }
  virtual std::vector<NetworkInterface> NetworkInterfaces() const;

  // The memory that this process occupies, or 0 if that cannot be read. Cheap enough for every frame.
  virtual std::size_t ResidentBytes() const;
};

}  // namespace Ovra
