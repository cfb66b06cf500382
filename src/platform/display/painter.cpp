/*
 * Paints polygons onto SDL textures, either the frame or a render texture, and keeps the SDL
 * copies of the textures it paints with. BeginFrame or BeginTexture selects and clears the target,
 * and the Fill calls after it paint there. CopyFrameToOutput and ReadFrame then pass the frame on
 * and change the target, so another Begin call must come before more painting. Positions have
 * their origin at the lower left, and are turned upside down just before they reach SDL. Quads
 * that are upright go to SDL as rectangles, and other shapes as triangles.
 */
#include "platform/display/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/base/scope_exit.h"

namespace Ovra {
namespace {

// The frame has two dots per pixel each way where the size limit allows, and is filtered down when
// it is copied out, which smooths edges.
constexpr int DotsPerPixel = 2;

// The layout that SDL blends fastest, and the layout of a Pixel.
constexpr SDL_PixelFormatEnum TextureFormat = SDL_PIXELFORMAT_ARGB8888;
constexpr SDL_PixelFormatEnum BitmapFormat = SDL_PIXELFORMAT_RGBA32;

// Rows follow each other without padding. Both formats take four bytes for a dot, so the same
// pitch serves for either.
int PitchOf(const Bitmap& bitmap) { return bitmap.Width() * static_cast<int>(sizeof(Pixel)); }

SDL_Point SizeOf(SDL_Texture& texture) {
  SDL_Point size{};
  Sdl::Check(SDL_QueryTexture(&texture, nullptr, nullptr, &size.x, &size.y));
  return size;
}

SDL_Color ToSdl(Color color) {
  // Adding a half rounds to the nearest: 0.5 becomes 128. The comparison is false for a value that
  // is not a number, which thus becomes 0.
  const auto byte = [](float part) { return static_cast<Uint8>(part > 0 ? std::min(part, 1.0F) * 255 + 0.5F : 0); };
  return {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

// The weights add up to 1, so it serves parts up to 1 as well as bytes up to 255, and white stays
// white.
float Brightness(float r, float g, float b) { return 0.299F * r + 0.587F * g + 0.114F * b; }

Color ToGray(Color color) {
  const float gray = Brightness(color.r, color.g, color.b);
  return {gray, gray, gray, color.a};
}

Bitmap ToGray(Bitmap bitmap) {
  for (Pixel& pixel : bitmap.Pixels()) {
    // Pure red, 255, becomes 76. Alpha stays as it is.
    pixel.r = pixel.g = pixel.b = static_cast<Uint8>(std::lround(Brightness(pixel.r, pixel.g, pixel.b)));
  }
  return bitmap;
}

void SetUpSampling(SDL_Texture& texture, TextureFilter filter) {
  // SDL's software filter reads beside a texture that is one dot wide.
  const bool smooth = filter == TextureFilter::Bilinear && SizeOf(texture).x > 1;
  SDL_SetTextureScaleMode(&texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  // A copied texture is blended by its own mode, not by the one that the constructor sets for
  // plain fills.
  SDL_SetTextureBlendMode(&texture, SDL_BLENDMODE_BLEND);
}

}  // namespace

int MaxTextureSide(SDL_Renderer& renderer) {
  SDL_RendererInfo info{};
  Sdl::Check(SDL_GetRendererInfo(&renderer, &info));
  const int limit = std::min(info.max_texture_width, info.max_texture_height);
  // A limit of 0 means that the renderer states none.
  return limit > 0 ? std::min(limit, Painter::MaxSide) : Painter::MaxSide;
}

Painter::Painter(SDL_Renderer& renderer) : _renderer(&renderer), _maxSide(MaxTextureSide(renderer)) {
  Sdl::Check(SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND));
}

void Painter::BeginFrame(int width, int height) {
  // The texture is kept from frame to frame and made anew only for another size. Begin clears it
  // either way.
  if (width != _frameWidth || height != _frameHeight) {
    _frame = MakeTarget(width, height, DotsPerPixel);
    SDL_SetTextureScaleMode(_frame.get(), SDL_ScaleModeLinear);
    _frameWidth = width;
    _frameHeight = height;
  }
  Begin(*_frame, {0, 0, 0, 1});
}

void Painter::BeginTexture(const Ref<RenderTexture>& texture, Color background) {
  Stored& stored = _textures[texture->weak_from_this()];
  if (!stored.colored) {
    stored.colored = MakeTarget(texture->Width(), texture->Height(), 1);
    SetUpSampling(*stored.colored, texture->Settings().filter);
  }
  // The grey copy shows the former picture. Find makes another when one is asked for.
  stored.gray = nullptr;
  Begin(*stored.colored, background);
}

// There must be a current target, which is not so after CopyFrameToOutput.
Vector2 Painter::Size() const {
  const SDL_Point size = SizeOf(*SDL_GetRenderTarget(_renderer));
  return {static_cast<float>(size.x), static_cast<float>(size.y)};
}

void Painter::Fill(Polygon polygon, const Ref<Texture>& texture, const Ref<Material>& material) {
  const bool gray = material && material->GetShader() && material->GetShader()->DrawsGray();
  SDL_Texture* const source = texture ? Find(texture, gray) : nullptr;
  // A texture without a picture paints nothing; going on with null would fill the shape with plain
  // colour.
  if (texture && !source) return;

  for (Vertex& vertex : polygon) {
    // Whole dots let neighbours that share an edge still share it. They also let IsUpright compare
    // positions exactly, and FillUpright convert them to integers without loss.
    vertex.position = {std::round(vertex.position.x), std::round(vertex.position.y), 0};
    if (gray) vertex.color = ToGray(vertex.color);
  }
  const Vector2 size = Size();
  const Polygon visible = Clip(Clip(polygon, &Vector3::x, 0, size.x), &Vector3::y, 0, size.y);
  if (visible.size() < 3) return;
  // An upright quad goes on unclipped, because IsUpright needs all its corners and SDL cuts the
  // rectangle off itself. The clipped shape has already shown that some of it is visible.
  IsUpright(polygon) ? FillUpright(polygon, source) : FillTriangles(visible, source);
}

void Painter::CopyFrameToOutput() {
  Sdl::Check(SDL_SetRenderTarget(_renderer, nullptr));
  Sdl::Check(SDL_RenderCopy(_renderer, _frame.get(), nullptr, nullptr));
}

Bitmap Painter::ReadFrame() {
  // The copy into a target of one dot per pixel does the filtering, so that what is read has the
  // size of the frame and not of its dots. BeginFrame must have been called before.
  const Sdl::Owned<SDL_Texture> pixels = MakeTarget(_frameWidth, _frameHeight, 1);
  Sdl::Check(SDL_SetRenderTarget(_renderer, pixels.get()));
  Sdl::Check(SDL_RenderCopy(_renderer, _frame.get(), nullptr, nullptr));
  Bitmap frame = Download(*pixels);
  for (Pixel& pixel : frame.Pixels()) pixel.a = 255;  // Blending rounds it down.
  return frame;
}

void Painter::Sweep() {
  // The keys are weak and keep no texture alive, so entries of dead ones have to be removed here.
  // A render texture that is no longer created loses its entry too, and BeginTexture gives it a
  // new target if it comes back.
  std::erase_if(_textures, [](const auto& entry) {
    const Ref<Object> texture = entry.first.lock().get();
    const Ref<RenderTexture> target = texture.As<RenderTexture>();
    return !texture || (target && !target->IsCreated());
  });
}

void Painter::Begin(SDL_Texture& target, Color background) {
  const SDL_Color color = ToSdl(background);
  Sdl::Check(SDL_SetRenderTarget(_renderer, &target));
  SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
  // Clearing replaces the dots, alpha included, whatever the blend mode.
  Sdl::Check(SDL_RenderClear(_renderer));
}

// Null for a render texture that has no picture yet, or is being painted on.
SDL_Texture* Painter::Find(const Ref<Texture>& texture, bool gray) {
  // This adds an empty entry for a texture not seen before. For a render texture it stays empty
  // until BeginTexture fills it.
  Stored& stored = _textures[texture->weak_from_this()];
  const Ref<BitmapTexture> known = texture.As<BitmapTexture>();
  if (known && !stored.colored) stored.colored = Upload(known->GetBitmap());
  if (!stored.colored || stored.colored.get() == SDL_GetRenderTarget(_renderer)) return nullptr;
  // A bitmap is at hand in memory, while a render texture must first be read back. The result is
  // kept, so this slow step is not repeated for each Fill.
  if (gray && !stored.gray) stored.gray = Upload(ToGray(known ? known->GetBitmap() : Download(*stored.colored)));
  return (gray ? stored.gray : stored.colored).get();
}

Sdl::Owned<SDL_Texture> Painter::MakeTarget(int width, int height, int dotsPerPixel) {
  // Both sides shrink by one factor, which keeps the proportions: with a limit of 4096, a target
  // of 8192 by 4096 at one dot per pixel becomes 4096 by 2048.
  const double scale = std::min<double>(dotsPerPixel, static_cast<double>(_maxSide) / std::max(width, height));
  // A very narrow side could be cut to 0, and SDL makes no texture without dots.
  const auto dots = [scale](int pixels) { return std::max(1, static_cast<int>(pixels * scale)); };
  return Sdl::Own(SDL_CreateTexture(_renderer, TextureFormat, SDL_TEXTUREACCESS_TARGET, dots(width), dots(height)));
}

Sdl::Owned<SDL_Texture> Painter::Upload(const Bitmap& bitmap) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const int pitch = PitchOf(bitmap);
  Bytes converted(bitmap.Pixels().size_bytes());
  Sdl::Check(SDL_ConvertPixels(width, height, BitmapFormat, bitmap.Pixels().data(), pitch, TextureFormat,
                               converted.data(), pitch));

  auto texture = Sdl::Own(SDL_CreateTexture(_renderer, TextureFormat, SDL_TEXTUREACCESS_STREAMING, width, height));
  Sdl::Check(SDL_UpdateTexture(texture.get(), nullptr, converted.data(), pitch));
  SetUpSampling(*texture, TextureFilter::Bilinear);
  return texture;
}

Bitmap Painter::Download(SDL_Texture& target) {
  // Find may read a texture back in the middle of a Fill, whose painting must then go on where it
  // was. The guard restores the target even if a check below throws.
  const ScopeExit restore(
      [this, current = SDL_GetRenderTarget(_renderer)] { SDL_SetRenderTarget(_renderer, current); });
  const SDL_Point size = SizeOf(target);
  Bitmap bitmap(size.x, size.y);
  Sdl::Check(SDL_SetRenderTarget(_renderer, &target));
  Sdl::Check(SDL_RenderReadPixels(_renderer, nullptr, BitmapFormat, bitmap.Pixels().data(), PitchOf(bitmap)));
  return bitmap;
}

// Whether it is a whole quad of one colour, neither turned nor mirrored. The software renderer filters only those. It
// first stretches all of one, so it must not be much larger than the target.
bool Painter::IsUpright(const Polygon& polygon) const {
  if (polygon.size() != QuadCorners.size()) return false;
  const Vector3 origin = polygon[0].position;
  // Corner 2 lies opposite corner 0. A mirrored quad has a negative extent, and a turned one has
  // corners that do not match.
  const Vector3 extent = polygon[2].position - origin;
  const auto isCorner = [&](const Vertex& vertex, Vector2 corner) {
    return vertex.texturePoint == corner && vertex.color == polygon[0].color &&
           vertex.position == origin + Vector3{corner.x * extent.x, corner.y * extent.y, 0};
  };
  // On a target of 800 by 600 a side may be up to 1600 dots long.
  const double longest = 2 * std::max(Size().x, Size().y);
  return std::min(extent.x, extent.y) > 0 && std::max(extent.x, extent.y) <= longest &&
         std::ranges::equal(polygon, QuadCorners, isCorner);
}

void Painter::FillUpright(const Polygon& quad, SDL_Texture* texture) {
  const Vector3 upperLeft = quad[3].position;
  const Vector3 extent = quad[2].position - quad[0].position;
  // SDL counts rows from the top: with a target 600 high, a quad from y = 100 to 300 starts at row
  // 300 and is 200 high.
  const SDL_Rect area{static_cast<int>(upperLeft.x), static_cast<int>(Size().y - upperLeft.y),
                      static_cast<int>(extent.x), static_cast<int>(extent.y)};
  const SDL_Color color = ToSdl(quad[0].color);
  if (texture) {
    // The tint stays with the texture, so it has to be set for each fill, even for white.
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    Sdl::Check(SDL_RenderCopy(_renderer, texture, nullptr, &area));
  } else {
    SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
    Sdl::Check(SDL_RenderFillRect(_renderer, &area));
  }
}

void Painter::FillTriangles(const Polygon& polygon, SDL_Texture* texture) {
  // Clipping leaves absurd positions inexact, or not a number.
  const auto within = [](double value, float max) { return value > 0 ? std::min(static_cast<float>(value), max) : 0; };
  // The size is asked for once, not for each vertex. Texture points are turned over like
  // positions, as SDL takes 0 for the top of a picture.
  const auto toSdl = [&, size = Size()](const Vertex& vertex) {
    return SDL_Vertex{{within(vertex.position.x, size.x), size.y - within(vertex.position.y, size.y)},
                      ToSdl(vertex.color),
                      {within(vertex.texturePoint.x, 1), 1 - within(vertex.texturePoint.y, 1)}};
  };
  // One at a time: the software renderer takes a pair for an upright rectangle even after a quarter turn.
  for (std::size_t i = 2; i < polygon.size(); ++i) {
    // The triangles fan out from the first vertex, which fits because clipping a convex shape
    // leaves it convex. Five vertices give 0-1-2, 0-2-3 and 0-3-4.
    const std::array triangle{toSdl(polygon[0]), toSdl(polygon[i - 1]), toSdl(polygon[i])};
    Sdl::Check(SDL_RenderGeometry(_renderer, texture, triangle.data(), triangle.size(), nullptr, 0));
  }
}

}  // namespace Ovra
