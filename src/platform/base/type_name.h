#pragma once

#include <string>
#include <typeindex>

namespace Ovra {

// The name of a type with its namespaces, such as "Game::Login".
std::string FullTypeName(std::type_index type);

// The name of a type alone, such as "Login".
std::string ShortTypeName(std::type_index type);

}  // namespace Ovra
