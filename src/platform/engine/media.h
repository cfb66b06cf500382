#pragma once

#include "platform/engine/asset_store.h"
#include "platform/engine/component.h"

// Kinds of content that the engine loads and tells apart, and that are the game's to play or to show.
namespace Ovra {

class AudioClip final : public PlainAsset<AudioClip> {
 public:
  using PlainAsset::PlainAsset;
};

class Font final : public PlainAsset<Font> {
 public:
  using PlainAsset::PlainAsset;
};

// The base of the game's components that animate their object.
class AnimationComponent : public Component {};

}  // namespace Ovra
