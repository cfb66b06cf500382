#pragma once

#include <initializer_list>
#include <ostream>
#include <string_view>

#include "platform/engine/scene_object.h"
#include "platform/view/bitmap.h"
#include "support/engine_test.h"

namespace Ovra {

void PrintTo(const Pixel& pixel, std::ostream* out);

}  // namespace Ovra

namespace Ovra::Testing {

// An engine with a screen of 100 x 100 pixels.
class ViewTest : public EngineTest {
 protected:
  ViewTest();

  // Instantiates a template, which finds its assets among the built-in resources.
  Ref<SceneObject> Build(std::string_view json) const;

  // Puts a PNG among the built-in resources. The pixels run row by row from the top.
  void PutPng(std::string_view fileName, int width, std::initializer_list<Pixel> pixels) const;

  // The component of the first active object of that name.
  template <class T>
  static Ref<T> Named(std::string_view name) {
    return SceneObject::Find(name)->GetComponent<T>();
  }

  static void Click(Vector2 screenPoint);
};

}  // namespace Ovra::Testing
