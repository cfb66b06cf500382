#pragma once

#include <filesystem>
#include <string_view>

namespace Ovra::Testing {

// A fresh folder that is removed with this object.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Creates or replaces a file, and its folders.
void PutFile(const std::filesystem::path& path, std::string_view content);

}  // namespace Ovra::Testing
