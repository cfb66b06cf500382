#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"

namespace Ovra {

// A piece of code in this process. It stays until the process ends, so pointers to it never dangle.
struct CodeModule {
  std::string name;
  Bytes metadata;  // The supplementary record of a built-in module, once one was accepted.
};

enum class MetadataResult { Ok = 0, Malformed = 1, NotABuiltInModule = 2, WrongInterfaceVersion = 3 };

// Loads code from memory. Main thread only.
//
// All modules share one set of symbols: a module can call those that were loaded before it, and every static of the
// library or of a template exists once.
class CodeModules {
 public:
  // This library, the one module that is built into the client.
  static constexpr std::string_view BuiltInName = "Ovra";

  CodeModules() = delete;

  // The built-in module, then the others in the order of their loading.
  static std::vector<const CodeModule*> Loaded();

  // Runs the module's static initialisers, so the caller vouches for where `image` came from. None of them may throw:
  // they run inside the system's loader, which lets no exception out, and so one ends the process. Code cannot be
  // replaced in a running process: if a module of the stated name is loaded, that one is the result.
  //
  // Throws InvalidDataError, before anything of it has run, for foreign bytes, another interface version or a symbol
  // that no loaded module defines.
  static const CodeModule& Load(ByteView image);

  // Checks and keeps a record such as {"module": "Ovra", "interfaceVersion": 1}, by which content names the built-in
  // code that it was made for. The record may be a superset of that: other members are allowed.
  static MetadataResult LoadSupplementaryMetadata(ByteView record);
};

}  // namespace Ovra
