#pragma once

#include <string>

#include "platform/base/bytes.h"

namespace Ovra {

// The name that the module in `image` states. Only reads: nothing of the module runs. Any thread.
//
// Throws InvalidDataError unless the bytes are a whole module for this interface version.
std::string InspectModuleImage(ByteView image);

}  // namespace Ovra
