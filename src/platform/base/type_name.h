#pragma once

#include <string>

#include "platform/base/type_id.h"

namespace Ovra {

// The name of a type with its namespaces, such as "Game::Login".
std::string FullTypeName(TypeId type);

// The name of a type alone, such as "Login".
std::string ShortTypeName(TypeId type);

}  // namespace Ovra
