#pragma once

#include <map>
#include <memory>

#include "platform/display/polygon.h"
#include "platform/display/sdl.h"
#include "platform/view/material.h"
#include "platform/view/render_texture.h"

namespace Ovra {

// Fills polygons on the frame or on a render texture, and holds SDL's side of every texture.
//
// It smooths the frame's edges by painting in dots, two to a pixel in each direction. On a render texture a dot is a
// pixel. Positions are in dots from the lower left.
class Painter {
 public:
  // The longest side of a target, in dots, if the renderer allows as much.
  static constexpr int MaxSide = 8192;

  explicit Painter(SDL_Renderer& renderer);

  // Each clears a target, which is then the one that is painted on.
  void BeginFrame(int width, int height);
  void BeginTexture(const Ref<RenderTexture>& texture, Color background);

  // Of that target, in dots.
  Vector2 Size() const;

  // Without a texture, in the colours alone. What lies outside the target, or nowhere, is left out.
  void Fill(Polygon polygon, const Ref<Texture>& texture = nullptr, const Ref<Material>& material = nullptr);

  // The finished frame, in pixels.
  void CopyFrameToOutput();
  Bitmap ReadFrame();

  // Frees what it holds for textures that are gone.
  void Sweep();

 private:
  struct Stored {
    Sdl::Owned<SDL_Texture> colored;
    Sdl::Owned<SDL_Texture> gray;  // Made when it is first needed.
  };

  void Begin(SDL_Texture& target, Color background);
  SDL_Texture* Find(const Ref<Texture>& texture, bool gray);
  Sdl::Owned<SDL_Texture> MakeTarget(int width, int height, int dotsPerPixel);
  Sdl::Owned<SDL_Texture> Upload(const Bitmap& bitmap);
  Bitmap Download(SDL_Texture& target);
  bool IsUpright(const Polygon& polygon) const;
  void FillUpright(const Polygon& quad, SDL_Texture* texture);
  void FillTriangles(const Polygon& polygon, SDL_Texture* texture);

  SDL_Renderer* _renderer;
  int _maxSide;
  int _frameWidth = 0;
  int _frameHeight = 0;
  Sdl::Owned<SDL_Texture> _frame;
  std::map<std::weak_ptr<Object>, Stored, std::owner_less<>> _textures;
};

// The longest side of a texture that a painter on `renderer` makes.
int MaxTextureSide(SDL_Renderer& renderer);

}  // namespace Ovra
