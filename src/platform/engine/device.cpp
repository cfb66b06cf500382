#include "platform/engine/device.h"

#include <ifaddrs.h>
#include <netpacket/packet.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/base/crypto.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"

namespace Ovra {
namespace {

std::unique_ptr<Device>& CurrentDevice() {
  static auto& device = MakeImmortal<std::unique_ptr<Device>>(std::make_unique<Device>());
  return device;
}

utsname Kernel() {
  utsname kernel{};
  uname(&kernel);
  return kernel;
}

// The rest of the first line of a system file that begins with `label`, or `fallback` where there is none.
std::string Fact(const char* path, std::string_view label, std::string_view fallback) {
  std::istringstream lines(FileExists(path) ? ReadTextFile(path) : "");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(label)) return std::string(Trim(std::string_view(line).substr(label.size()), " \t:=\""));
  }
  return std::string(fallback);
}

Bytes PhysicalAddressOf(const sockaddr_ll& link) {
  const ByteView address(link.sll_addr, std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr));
  const bool isPlaceholder = std::ranges::all_of(address, [](std::uint8_t byte) { return byte == 0; });
  return isPlaceholder ? Bytes() : ToBytes(address);
}

}  // namespace

const Device& Device::Current() { return *CurrentDevice(); }

void Device::SetCurrent(std::unique_ptr<Device> device) { CurrentDevice() = std::move(device); }

std::string Device::Model() const { return Fact("/sys/class/dmi/id/product_name", "", Kernel().machine); }

std::string Device::Name() const { return Kernel().nodename; }

std::string Device::Kind() const { return "Desktop"; }

std::string Device::UniqueIdentifier() const {
  // The machine id itself is confidential: an application is meant to show only a keyed digest of it.
  const Bytes digest = HmacSha256(AsBytes("ovra-device-id"), AsBytes(Fact("/etc/machine-id", "", Name())));
  return ToHex(ByteView(digest).first(16));
}

std::string Device::OperatingSystem() const {
  const utsname kernel = Kernel();
  return Format("{} {} ({})", +kernel.sysname, +kernel.release, Fact("/etc/os-release", "PRETTY_NAME", kernel.machine));
}

std::string Device::ProcessorType() const { return Fact("/proc/cpuinfo", "model name", Kernel().machine); }

int Device::ProcessorCount() const { return static_cast<int>(std::thread::hardware_concurrency()); }

int Device::MemoryMb() const { return static_cast<int>(sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) >> 20); }

std::vector<NetworkInterface> Device::NetworkInterfaces() const {
  ifaddrs* entries = nullptr;
  if (getifaddrs(&entries) != 0) {
    throw IoError(Format("Cannot list the network interfaces: {}", std::generic_category().message(errno)));
  }
  const ScopeExit release([entries] { freeifaddrs(entries); });
  std::vector<NetworkInterface> interfaces;
  for (const ifaddrs* entry = entries; entry; entry = entry->ifa_next) {
    // An interface has one entry for its link, and more for its IP addresses.
    if (!entry->ifa_addr) {
      interfaces.push_back({.description = entry->ifa_name});
    } else if (entry->ifa_addr->sa_family == AF_PACKET) {
      interfaces.push_back({entry->ifa_name, PhysicalAddressOf(*reinterpret_cast<sockaddr_ll*>(entry->ifa_addr))});
    }
  }
  return interfaces;
}

// Not the allocator's own figure, for which it walks all its free blocks.
std::size_t Device::ResidentBytes() const {
  std::size_t mappedPages = 0, residentPages = 0;
  std::ifstream("/proc/self/statm") >> mappedPages >> residentPages;
  return residentPages * sysconf(_SC_PAGESIZE);
}

}  // namespace Ovra
