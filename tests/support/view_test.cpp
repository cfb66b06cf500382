/*
 * Builds scene objects from JSON, supplies images and feeds pointer events to tests of views.
 */
#include "support/view_test.h"

#include <algorithm>

#include "platform/base/format.h"
#include "platform/engine/object_template.h"
#include "platform/engine/resources.h"
#include "platform/view/event_system.h"

// googletest finds this by the argument's type, so it must stay in the namespace of Pixel.
void Ovra::PrintTo(const Pixel& pixel, std::ostream* out) {
  *out << Format("#{:02x}{:02x}{:02x}{:02x}", pixel.r, pixel.g, pixel.b, pixel.a);
}

namespace Ovra::Testing {

ViewTest::ViewTest() { Screen::SetSize(100, 100); }

Ref<SceneObject> ViewTest::Build(std::string_view json) const {
  PutResource("Built.json", json);
  return Resources::Load<ObjectTemplate>("Built")->Instantiate();
}

void ViewTest::PutPng(std::string_view fileName, int width, std::initializer_list<Pixel> pixels) const {
  // The height follows from the count, which must be a multiple of `width`: 6 pixels of width 3
  // make 2 rows.
  Bitmap bitmap(width, static_cast<int>(pixels.size()) / width);
  std::ranges::copy(pixels, bitmap.Pixels().begin());
  PutResource(fileName, AsText(bitmap.ToPng()));
}

void ViewTest::Click(Vector2 screenPoint) {
  EventSystem::MovePointer(screenPoint);
  EventSystem::PressPointer();
  EventSystem::ReleasePointer();
}

}  // namespace Ovra::Testing
