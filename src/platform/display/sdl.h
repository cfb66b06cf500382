#pragma once

#include <memory>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

// Ownership and errors for SDL's objects.
namespace Ovra::Sdl {

struct Deleter {
  void operator()(SDL_Renderer* renderer) const;
  void operator()(SDL_Surface* surface) const;
  void operator()(SDL_Texture* texture) const;
  void operator()(SDL_Window* window) const;
};

template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Throws IoError with SDL's reason if `status` is negative.
void Check(int status);

// The same if `object` is null.
template <class T>
Owned<T> Own(T* object) {
  Check(object ? 0 : -1);
  return Owned<T>(object);
}

}  // namespace Ovra::Sdl
