/*
 * Gives each kind of SDL object its matching destroy call, and turns a negative SDL status into an
 * IoError that carries SDL's own reason.
 */
#include "platform/display/sdl.h"

#include <SDL.h>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace Ovra::Sdl {

void Deleter::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void Deleter::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
void Deleter::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
void Deleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

void Check(int status) {
  if (status < 0) throw IoError(Format("The display failed: {}", SDL_GetError()));
}

}  // namespace Ovra::Sdl
