#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace Ovra::Testing {

// The files of a package, by location.
using ContentFiles = std::map<std::string, std::string>;

// The root key of all that `Pack` writes.
inline constexpr const char* TestRootKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Encrypts `files` into one version of a package, in `folder`. Gives this process the test key on the way.
void Pack(const std::filesystem::path& folder, const std::string& package, const std::string& version,
          const ContentFiles& files, int baseVersion = 0);

// The same, into the streaming assets of the running engine.
void PackBuiltIn(const std::string& package, const std::string& version, const ContentFiles& files);

// The same, into `platformRoot`/base-B/hot/h-R/package.
void PackRemote(const std::filesystem::path& platformRoot, int baseVersion, const std::string& package,
                int resourceVersion, const ContentFiles& files);

// Leaves them unpacked, where editor simulation looks.
void PutSimulatedContent(const std::string& package, const ContentFiles& files);

}  // namespace Ovra::Testing
