/*
 * Gives a test a randomly named folder below the system's temporary one.
 */
#include "support/temp_folder.h"

#include "platform/base/crypto.h"
#include "platform/base/file.h"

namespace Ovra::Testing {

TempFolder::TempFolder() : _path(std::filesystem::temp_directory_path() / ("ovra-" + ToHex(RandomBytes(8)))) {
  CreateFolders(_path);
}

TempFolder::~TempFolder() {
  // Without an error code remove_all could throw, and a throw from a destructor ends the process.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

void PutFile(const std::filesystem::path& path, std::string_view content) {
  CreateFolders(path.parent_path());
  File(path, File::Mode::Replace).Write(AsBytes(content));
}

}  // namespace Ovra::Testing
