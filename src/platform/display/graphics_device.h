#pragma once

#include "platform/display/sdl.h"

namespace Ovra {

// From now on `Device::Current` reports `renderer` as what draws the frames.
void ReportGraphicsOf(SDL_Renderer& renderer);

}  // namespace Ovra
