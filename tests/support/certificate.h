#pragma once

#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace Ovra::Testing {

// A fresh self-signed certificate for an IP address, in files that last as long as this object.
class Certificate {
 public:
  explicit Certificate(const std::string& address = "127.0.0.1");

  std::filesystem::path Path() const { return _folder.Path() / "certificate.pem"; }
  std::filesystem::path KeyPath() const { return _folder.Path() / "key.pem"; }

  // Makes this process trust it, in place of the one before.
  void Trust() const;

 private:
  TempFolder _folder;
};

}  // namespace Ovra::Testing
