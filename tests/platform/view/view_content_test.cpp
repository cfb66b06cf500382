/*
 * Checks the geometry and the loading of view content: where rectangles end up on the screen, how
 * cameras convert between world and viewport, and how colours, PNG files and scene JSON are read.
 * The geometry tests set the screen size and compare with values worked out by hand. The loading
 * tests feed in damaged input and expect an error that names the cause.
 */
#include <cmath>

#include "platform/base/format.h"
#include "platform/engine/resources.h"
#include "platform/view/camera.h"
#include "platform/view/canvas.h"
#include "platform/view/draw_order.h"
#include "platform/view/html_color.h"
#include "platform/view/image.h"
#include "platform/view/rectangle_transform.h"
#include "platform/view/sprite.h"
#include "support/view_test.h"

namespace Ovra::Testing {
namespace {

using ::testing::HasSubstr;
using ViewContent = ViewTest;

// Compares the squared distance, so 1e-12 allows the points to be 1e-6 apart.
void ExpectNear(Vector3 actual, Vector3 expected) {
  const Vector3 difference = actual - expected;
  EXPECT_LT(Dot(difference, difference), 1e-12) << Format("({}, {}, {})", actual.x, actual.y, actual.z);
}

TEST_F(ViewContent, RectanglesFollowTheScreenThroughAnchorsOffsetsAndScale) {
  Build(R"({"name": "Root", "components": [{"type": "Canvas"}], "children": [{"name": "No rectangle", "children": [
    {"name": "Panel", "scale": [0.5, 1, 1],
     "components": [{"type": "RectangleTransform", "anchors": [0.5, 0, 1, 0], "offsets": [10, 5, -10, 25]}],
     "children": [{"name": "Inner", "components": [{"type": "Canvas"}]}]}]}]})");
  // Set after the scene is built, so the rectangles have to follow. "Panel" spans 200 + 10 = 210
  // to 400 - 10 = 390, a width of 180. Its scale of 0.5 about the centre, 300, puts it on the
  // screen from 255 to 345. The object without a rectangle passes its parent's on.
  Screen::SetSize(400, 300);

  EXPECT_EQ(Named<RectangleTransform>("Root")->SizeDelta(), (Vector2{400, 300}));
  EXPECT_EQ(Named<RectangleTransform>("Panel")->SizeDelta(), (Vector2{-20, 20}));
  const auto inner = Named<RectangleTransform>("Inner")->Place();
  EXPECT_EQ(inner.size, (Vector2{180, 20}));
  EXPECT_EQ(inner.ToScreen({0, 0}), (Vector2{255, 5}));
  EXPECT_EQ(inner.FromScreen({345, 15}), (Vector2{1, 0.5}));
}

TEST_F(ViewContent, ADeepChainOfRectanglesIsPlacedAndDrawnOnAFlatStack) {
  constexpr int Depth = 50'000;  // Far deeper than the stack could take one call for each level.
  Screen::SetSize(2 * Depth, 100);
  Ref<SceneObject> top = SceneObject::Create("Deepest");
  const Ref<RectangleTransform> deepest = top->GetOrAddComponent<RectangleTransform>();
  for (int i = 1; i <= Depth; ++i) {  // From the bottom up, each one pixel narrower than the one above it.
    top->AddComponent<Image>();
    top->GetComponent<RectangleTransform>()->SetLowerLeftOffset({1, 0});
    const Ref<SceneObject> above = SceneObject::Create(i == Depth ? "Root" : "Level");
    top->GetTransform()->SetParent(above->GetTransform());
    top = above;
  }
  top->AddComponent<Canvas>();

  const auto graphics = GraphicsOf(nullptr);
  // The loop gives an image to `Depth` objects and leaves the last one created, the root, without.
  // Parents are drawn first, so the deepest object comes last.
  ASSERT_EQ(graphics.size(), std::size_t{Depth});
  EXPECT_EQ(graphics.front().graphic->Owner()->GetTransform()->Parent(), top->GetTransform());
  EXPECT_EQ(graphics.back().graphic->Owner(), deepest->Owner());
  // The draw list and Place() must agree. The root is 100,000 wide and each of 50,000 levels takes
  // one pixel from the left, which leaves 50,000, starting at x = 50,000.
  for (const auto& place : {graphics.back().place, deepest->Place()}) {
    EXPECT_EQ(place.size, (Vector2{Depth, 100}));
    EXPECT_EQ(place.ToScreen({0, 0}), (Vector2{Depth, 0}));
  }
}

TEST_F(ViewContent, CamerasMapBetweenTheWorldAndTheViewport) {
  Screen::SetSize(200, 100);
  const auto camera = Build(R"({"position": [1000, 0, 0], "rotation": [0, 90, 0], "scale": [3, 3, 3], "components": [
    {"type": "Camera", "fieldOfView": 90, "orthographicSize": 5, "nearPlane": 1}]})")
                          ->GetComponent<Camera>();
  // Turned by 90 degrees, the camera looks along +x with -z to its right, so the point is 10
  // ahead, 10 right and 5 up. At that depth half the view is 20 by 10, which gives 0.5 + 10 / 40
  // and 0.5 + 5 / 20. The scale of 3 has no effect.
  ExpectNear(camera->ViewportPointOf({1010, 5, -10}), {0.75, 0.75, 10});
  ExpectNear(camera->RayThrough({150, 75}).origin, {1001, 0.5, -1});
  ExpectNear(camera->RayThrough({150, 75}).direction, Normalized({10, 5, -10}));

  camera->SetOrthographic(true);
  // Half the height is now 5 at any depth and half the width 10, so the same point lies in the
  // corner.
  ExpectNear(camera->ViewportPointOf({1010, 5, -10}), {1, 1, 10});
  ExpectNear(camera->RayThrough({200, 100}).origin, {1001, 5, -10});
  ExpectNear(camera->RayThrough({200, 100}).direction, {1, 0, 0});

  // The texture's shape of 4 to 1 replaces the screen's 2 to 1, so half the width becomes 20.
  camera->SetTargetTexture(MakeObject<RenderTexture>(RenderTextureSettings{.width = 40, .height = 10}));
  ExpectNear(camera->ViewportPointOf({1010, 5, -10}), {0.75, 1, 10});
}

TEST_F(ViewContent, ACameraThatWasNeverActiveLetsGoOfItsStack) {
  const auto camera = Build(R"({"active": false, "components": [{"type": "Camera"}]})")->GetComponent<Camera>();
  // The camera now holds a reference to itself, which would keep it alive if destroying it did not
  // empty the stack.
  camera->Stack().push_back(camera);
  camera->DestroyNow();
  EXPECT_TRUE(camera->Stack().empty());
}

TEST(HtmlColor, TakesHexDigitsAndNamesAndNothingElse) {
  EXPECT_EQ(ParseHtmlColor("#FF003366"), (Color{1, 0, 0.2F, 0.4F}));
  // Short forms double each digit: 3 becomes 33, and 51 / 255 is 0.2.
  EXPECT_EQ(ParseHtmlColor("#f036"), (Color{1, 0, 0.2F, 0.4F}));
  EXPECT_EQ(ParseHtmlColor("#ff0033"), (Color{1, 0, 0.2F, 1}));
  EXPECT_EQ(ParseHtmlColor("Yellow"), (Color{1, 1, 0, 1}));
  // A sign or an 0x prefix is refused too, although common number parsers accept them.
  for (const auto* text : {"", "#", "ff0033", "#ff003", "#ff003g", "#-f0033", "#0x0033", "#red", "#\xFF\xFF\xFF"}) {
    EXPECT_EQ(ParseHtmlColor(text), std::nullopt) << text;
  }
}

TEST_F(ViewContent, ADamagedOrHugePngIsRefused) {
  PutPng("Dots.png", 2, {{1, 2, 3, 4}, {}, {}, {5, 6, 7, 255}});
  const Bitmap bitmap = Resources::Load<Sprite>("Dots")->GetTexture()->GetBitmap();
  // y counts from the bottom, so the first pixel of the file is at (0, 1). Its colour survives the
  // low alpha unchanged.
  EXPECT_EQ(bitmap.At(0, 1), (Pixel{1, 2, 3, 4}));
  EXPECT_EQ(bitmap.At(1, 0), (Pixel{5, 6, 7, 255}));

  const Bytes png = bitmap.ToPng();
  constexpr std::size_t EndChunkSize = 12;  // The pixels are whole without it.
  for (std::size_t size = 0; size < png.size() - EndChunkSize; ++size) {
    EXPECT_THROW(Bitmap::FromPng(ByteView(png).first(size)), InvalidDataError) << size;
  }
  // One pixel high, so it is the side of 4097 that is refused and not the number of pixels.
  EXPECT_ERROR(Bitmap::FromPng(Bitmap(Bitmap::MaxPngSide + 1, 1).ToPng()), InvalidDataError, HasSubstr("4097 x 1"));
}

TEST_F(ViewContent, ABadFieldIsNamed) {
  PutResource("Odd.json", R"({"shader": "Water"})");
  for (const auto& [component, problem] : {
           std::pair{R"("Image", "color": "#12")", "color: '#12' is not a colour"},
           {R"("Image", "sprite": "Odd")", "Cannot load 'Odd' as Sprite: Not a valid PNG"},
           {R"("Image", "material": "Odd")", "there is no Shader named 'Water'"},
           {R"("TextGraphic", "alignment": "up")", "alignment: 'up'"},
           {R"("RectangleTransform", "anchors": [0, 1])", "anchors: "},
       }) {
    // Doubled braces stand for single ones in the format. `component` begins with the type name
    // and brings its further fields along.
    const std::string json = Format(R"({{"components": [{{"type": {}}}]}})", component);
    const char* const expected = problem;
    EXPECT_ERROR(Build(json), InvalidDataError, HasSubstr(expected));
  }
}

}  // namespace
}  // namespace Ovra::Testing
