/*
 * Describes the renderer in use and installs that description as the current device. SDL's own
 * facts are filled in first, and OpenGL's answers then replace them where there are any. The
 * renderer must already exist, since both its limits and the OpenGL strings come from it.
 */
#include "platform/display/graphics_device.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <utility>

#include "platform/base/format.h"
#include "platform/display/painter.h"
#include "platform/engine/device.h"

namespace Ovra {
namespace {

// Holds the facts and not the renderer, so it may outlive it.
class DeviceWithGraphics final : public Device {
 public:
  explicit DeviceWithGraphics(GraphicsInfo graphics) : _graphics(std::move(graphics)) {}

  GraphicsInfo Graphics() const override { return _graphics; }

 private:
  GraphicsInfo _graphics;
};

// SDL does not tell which card and driver it draws with.
void AskOpenGl(GraphicsInfo& graphics) {
  // Looked up at run time, and null if SDL cannot find it.
  const auto getString = reinterpret_cast<decltype(&glGetString)>(SDL_GL_GetProcAddress("glGetString"));
  const auto ask = [&](GLenum question, std::string& fact) {
    // Without an answer the fact keeps what SDL's description put there.
    if (const GLubyte* answer = getString ? getString(question) : nullptr) fact = reinterpret_cast<const char*>(answer);
  };
  ask(GL_RENDERER, graphics.name);
  ask(GL_VENDOR, graphics.vendor);
  ask(GL_VERSION, graphics.version);
}

}  // namespace

void ReportGraphicsOf(SDL_Renderer& renderer) {
  SDL_RendererInfo info{};
  Sdl::Check(SDL_GetRendererInfo(&renderer, &info));
  SDL_version version{};
  SDL_GetVersion(&version);

  GraphicsInfo graphics{.name = Format("SDL {} renderer", info.name),
                        .kind = info.name,
                        .vendor = "SDL",
                        .version = Format("{}.{}.{}", version.major, version.minor, version.patch),
                        .maxTextureSize = MaxTextureSide(renderer)};
  // The prefix covers "opengles2" as well as "opengl".
  if (graphics.kind.starts_with("opengl")) AskOpenGl(graphics);
  Device::SetCurrent(std::make_unique<DeviceWithGraphics>(std::move(graphics)));
}

}  // namespace Ovra
