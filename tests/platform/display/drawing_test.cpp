/*
 * Builds scenes from JSON, draws them into a bitmap off screen and checks the pixels that come
 * out. The fixture owns the display, and each draw shows the scene as it stands at that moment, so
 * a test can change an object and draw again. The default screen is 100 x 100 pixels, with x
 * counted from the left and y from the bottom. Flat areas are compared exactly, blended or
 * filtered ones with a small tolerance, and shapes by the box around their colour. The last tests
 * cover line breaking, which needs no scene, and extreme values.
 */
#include <algorithm>

#include "platform/base/format.h"
#include "platform/display/offscreen_display.h"
#include "platform/display/text_layout.h"
#include "platform/engine/resources.h"
#include "platform/view/canvas.h"
#include "platform/view/raw_image.h"
#include "platform/view/text_effect.h"
#include "support/view_test.h"

namespace Ovra::Testing {
namespace {

using ::testing::ElementsAre;

constexpr Pixel Black{0, 0, 0, 255};
constexpr Pixel Red{255, 0, 0, 255};
// The scenes ask for this colour as "lime".
constexpr Pixel Green{0, 255, 0, 255};
constexpr Pixel Blue{0, 0, 255, 255};

// Each step of blending may round.
MATCHER_P(IsAbout, color, ::testing::PrintToString(color)) {
  // Alpha is not compared, so an expected colour may give just three channels.
  return std::max({std::abs(arg.r - color.r), std::abs(arg.g - color.g), std::abs(arg.b - color.b)}) <= 4;
}

// The columns and rows that hold a colour.
struct Extent {
  // A colour that is nowhere in the frame leaves these values, so a top of -1 means that it was
  // not found.
  int left = INT_MAX;
  int right = -1;
  int bottom = INT_MAX;
  int top = -1;
};

// Gives the box around all matching pixels, its edges included. It may have gaps, so tests also
// probe single pixels.
Extent ExtentOf(const Bitmap& frame, Pixel color) {
  Extent extent;
  const ::testing::Matcher<Pixel> matcher = IsAbout(color);
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      if (!matcher.Matches(frame.At(x, y))) continue;
      // Rows are visited upwards, so the current row is the highest so far and needs no maximum.
      extent = {std::min(extent.left, x), std::max(extent.right, x), std::min(extent.bottom, y), y};
    }
  }
  return extent;
}

class Drawing : public ViewTest {
 protected:
  // Sees 10 x 10 units of the plane z = 0 about `x`, 10 pixels to the unit.
  Ref<Camera> BuildCamera(double x = 0) const {
    // The doubled braces are literal ones for Format; the single pair takes the position.
    return Build(Format(R"({{"position": [{}, 0, -10], "components": [
      {{"type": "Camera", "orthographic": true, "background": "blue"}}]}})",
                        x))
        ->GetComponent<Camera>();
  }

  OffscreenDisplay display;
};

TEST_F(Drawing, RectanglesLandOnTheirPixelsInOrder) {
  // The red rectangle comes first among the siblings but has its own canvas with a higher sorting
  // order, so the blue image does not cover it. The half-transparent lime group fills the left
  // half.
  Build(R"({"components": [{"type": "Canvas"}], "children": [
    {"components": [{"type": "Canvas", "overrideSorting": true, "sortingOrder": 1}, {"type": "Image", "color": "red"},
                    {"type": "RectangleTransform", "anchors": [0, 0, 0, 0], "offsets": [10, 20, 30, 25]}]},
    {"components": [{"type": "Image", "color": "blue"}]},
    {"components": [{"type": "CanvasGroup", "alpha": 0.5}, {"type": "RectangleTransform", "anchors": [0, 0, 0.5, 1]}],
     "children": [{"components": [{"type": "Image", "color": "lime"}]}]}]})");
  const Bitmap frame = display.Draw();

  // The offsets are left, bottom, right and top. The far edges are exclusive: 10 to 30 fills the
  // columns 10 to 29, and 20 to 25 the rows 20 to 24.
  EXPECT_THAT(ExtentOf(frame, Red), ::testing::FieldsAre(10, 29, 20, 24));
  EXPECT_EQ(frame.At(10, 20), Red);
  EXPECT_EQ(frame.At(50, 50), Blue);
  // The last column of the group: half lime over blue. Column 50 above is the first one beyond it
  // and stays pure blue.
  EXPECT_THAT(frame.At(49, 50), IsAbout(Pixel{0, 128, 127}));
}

TEST_F(Drawing, SpritesKeepTheirSidesTurnWithTheirObjectAndGoGray) {
  Bitmap picture(32, 32);
  // The first 16 rows are the upper half of the sprite. The lower half stays transparent and lets
  // the blue image show through.
  std::ranges::fill(picture.Pixels().first(16 * 32), Red);
  PutResource("Top.png", AsText(picture.ToPng()));
  PutResource("ImageGray.json", R"({"shader": "Sprites/Gray"})");
  const auto object = Build(R"({"components": [{"type": "Canvas"}, {"type": "Image", "color": "blue"}], "children": [
    {"name": "Sprite", "components": [{"type": "Image", "sprite": "Top"}]}]})");
  EXPECT_THAT(display.Draw().At(75, 75), IsAbout(Red));
  EXPECT_THAT(display.Draw().At(25, 25), IsAbout(Blue));

  // A quarter turn counterclockwise takes the upper half to the left, so both probes swap colours.
  // A turn the other way would leave both as they were.
  Named<Transform>("Sprite")->SetRotation(Rotation::FromDegrees({0, 0, 90}));
  EXPECT_THAT(display.Draw().At(25, 25), IsAbout(Red));
  EXPECT_THAT(display.Draw().At(75, 75), IsAbout(Blue));

  for (const auto& graphic : SceneObject::FindComponents<Graphic>()) {
    graphic->SetMaterial(Resources::Load<Material>("ImageGray"));
  }
  // Gray is the weighted brightness: 0.299 x 255 is about 76 for red, and 0.114 x 255 about 29 for
  // blue.
  EXPECT_THAT(display.Draw().At(25, 25), IsAbout(Pixel{76, 76, 76}));
  EXPECT_THAT(display.Draw().At(75, 75), IsAbout(Pixel{29, 29, 29}));
}

TEST_F(Drawing, TheWorldIsSortedCulledAndSharpFarFromTheOrigin) {
  // At 1e9 neighbouring floats are 64 apart, so shapes of a few units keep their form only if
  // positions are taken relative to the camera in double precision. The mask of 1 admits layer 0
  // alone.
  BuildCamera(1e9)->SetCullingMask(1);
  // The line is the farthest but has the higher sorting order and lies on top. Red is nearer than
  // lime and covers it. The two huge images must not appear: one is on layer 1, the other behind
  // the camera at z = -10.
  Build(R"({"position": [1e9, 0, 0], "children": [
    {"position": [0, 0, 5], "components": [{"type": "LineRenderer", "positions": [[-9, -9, 0], [9, 9, 0]],
                                           "startWidth": 0.4, "sortingOrder": 1}]},
    {"position": [0.1, 0, 0], "components": [{"type": "WorldImage", "color": "red", "size": [2, 4]}]},
    {"position": [0, 0, 1], "components": [{"type": "WorldImage", "color": "lime", "size": [6, 1]}]},
    {"layer": 1, "components": [{"type": "WorldImage", "size": [99, 99]}]},
    {"position": [0, 0, -11], "components": [{"type": "WorldImage", "size": [99, 99]}]}]})");
  const Bitmap frame = display.Draw();

  // The red image is 2 wide about 0.1, from -0.9 to 1.1 units, which is the columns 41 to 60.
  EXPECT_THAT(ExtentOf(frame, Red), ::testing::FieldsAre(41, 60, 30, 69));
  EXPECT_EQ(frame.At(42, 52), Red);
  EXPECT_EQ(frame.At(30, 50), Green);
  EXPECT_EQ(frame.At(50, 50), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(frame.At(90, 10), Blue);
  // The upper edge of the white line crosses this column near y = 13.3. A red value between those
  // of the blue background and the white line shows that the edge is blended.
  const auto isSmoothed = [&](int y) { return frame.At(10, y).r > 30 && frame.At(10, y).r < 225; };
  EXPECT_TRUE(isSmoothed(12) || isSmoothed(13));
}

TEST_F(Drawing, APerspectiveCameraCutsWhatReachesBehindIt) {
  // The image lies flat as a floor, one unit below the camera, and reaches from z = -5 to 5. The
  // part behind must be cut before the perspective division, which would otherwise flip it into
  // the upper half.
  Build(R"({"components": [{"type": "Camera", "fieldOfView": 90}], "children": [
    {"position": [0, -1, 0], "rotation": [90, 0, 0],
     "components": [{"type": "WorldImage", "color": "lime", "size": [100, 10]}]}]})");
  // The far edge is 1 down at a distance of 5. With 90 degrees of view that is a fifth of the half
  // height, 10 pixels below the middle, so the floor ends at row 39.
  EXPECT_THAT(ExtentOf(display.Draw(), Green), ::testing::FieldsAre(0, 99, 0, 39));
}

TEST_F(Drawing, AStackedCameraDrawsOverItsBaseAndWithoutOneByItself) {
  // The mask 32 is the bit of layer 5, where the canvas is. The order of -1 makes this camera draw
  // before the other one.
  const auto interface = Build(R"({"components": [{"type": "Camera", "cullingMask": 32, "order": -1}]})");
  Build(R"({"layer": 5, "components": [{"type": "Canvas"}], "children": [
    {"components": [{"type": "Image", "color": "red"}, {"type": "RectangleTransform", "anchors": [0, 0, 0.5, 1]}]}]})")
      ->GetComponent<Canvas>()
      ->SetRenderCamera(interface->GetComponent<Camera>());
  const auto world = BuildCamera();
  const auto halves = [&] {
    const Bitmap frame = display.Draw();
    return std::vector{frame.At(25, 50), frame.At(75, 50)};
  };

  // Not stacked yet, the interface is drawn first, and the background of the world camera covers
  // it.
  EXPECT_THAT(halves(), ElementsAre(Blue, Blue));
  world->Stack().push_back(interface->GetComponent<Camera>());
  EXPECT_THAT(halves(), ElementsAre(Red, Blue));
  // Without its base the stacked camera draws by itself, and what it leaves free is black instead
  // of blue.
  world->SetEnabled(false);
  EXPECT_THAT(halves(), ElementsAre(Red, Black));
}

TEST_F(Drawing, ARawImageShowsWhatACameraDrewUntilTheTextureIsReleased) {
  const auto texture = MakeObject<RenderTexture>(RenderTextureSettings{.width = 20, .height = 20});
  texture->Create();
  BuildCamera()->SetTargetTexture(texture);
  // The red image fills the upper half of the camera's view, so a picture drawn upside down would
  // fail the two probes below.
  Build(R"({"position": [0, 2.5, 0], "components": [{"type": "WorldImage", "color": "red", "size": [10, 5]}]})");
  Build(R"({"components": [{"type": "Canvas"}], "children": [{"name": "Display", "components": [
    {"type": "RawImage"}, {"type": "RectangleTransform", "anchors": [0.5, 0, 1, 1]}]}]})");
  Named<RawImage>("Display")->SetTexture(texture);
  Screen::SetSize(200, 50);

  const Bitmap frame = display.Draw();
  EXPECT_THAT(frame.At(150, 40), IsAbout(Red));
  EXPECT_THAT(frame.At(150, 10), IsAbout(Blue));
  // The only camera draws into the texture, so the screen beside the raw image stays black.
  EXPECT_EQ(frame.At(50, 40), Black);

  Named<RawImage>("Display")->SetMaterial(MakeObject<Material>(Shader::Find("Sprites/Gray")));
  EXPECT_THAT(display.Draw().At(150, 40), IsAbout(Pixel{76, 76, 76}));

  texture->Release();
  // A released texture shows as black, not as its last picture.
  EXPECT_EQ(display.Draw().At(150, 40), Black);
}

TEST_F(Drawing, ARenderTextureHasNoMorePixelsThanItSays) {
  const auto texture =
      MakeObject<RenderTexture>(RenderTextureSettings{.width = 10, .height = 10, .filter = TextureFilter::Nearest});
  texture->Create();
  BuildCamera()->SetTargetTexture(texture);
  // One pixel of the texture is one unit. The square reaches 1.4 from the middle and covers the
  // pixel centres at 0.5 but not those at 1.5. That makes 2 x 2 pixels, or 20 x 20 on the screen,
  // where a finer drawing would show 28.
  Build(R"({"components": [{"type": "WorldImage", "color": "red", "size": [2.8, 2.8]}]})");
  Build(R"({"components": [{"type": "Canvas"}, {"type": "RawImage"}]})")->GetComponent<RawImage>()->SetTexture(texture);
  EXPECT_THAT(ExtentOf(display.Draw(), Red), ::testing::FieldsAre(40, 59, 40, 59));
}

TEST_F(Drawing, ChineseTextIsCentredOutlinedAndKeptInsideAnInputField) {
  Build(R"({"components": [{"type": "Canvas"}], "children": [{"name": "Text", "components": [
    {"type": "TextGraphic", "text": "一", "fontSize": 60, "alignment": "center", "color": "red"},
    {"type": "TextOutline", "color": "lime", "distance": 3},
    {"type": "RectangleTransform", "offsets": [10, 0, -10, 0]}]}]})");
  const Extent stroke = ExtentOf(display.Draw(), Red);
  // The columns run from 0 to 99, so the two edges of a centred shape add up to 99.
  EXPECT_NEAR(stroke.left + stroke.right, 99, 3);
  EXPECT_GT(stroke.right - stroke.left, 45);
  EXPECT_LT(stroke.top - stroke.bottom, 8) << "One stroke, not the box of a missing glyph.";
  EXPECT_NEAR(ExtentOf(display.Draw(), Green).top, stroke.top + 3, 1);

  Named<TextOutline>("Text")->SetEnabled(false);
  // Three characters of size 60 need about 180 pixels, but the offsets leave 80, from column 10 to
  // 89. The line must be cut at both edges.
  Named<TextGraphic>("Text")->SetText("一一一");
  Named<TextGraphic>("Text")->SetMode(TextGraphic::Mode::LineWithCaret);
  const Extent line = ExtentOf(display.Draw(), Red);
  EXPECT_EQ(line.left, 10);
  EXPECT_EQ(line.right, 89);
  // The stroke alone is less than 8 high, so only the caret, in the colour of the text, can make
  // the box this tall.
  EXPECT_GT(line.top - line.bottom, 60) << "The caret is in view.";
  EXPECT_EQ(ExtentOf(display.Draw(), Green).top, -1);
}

TEST(TextLayout, BreaksAtSpacesAndBetweenChineseCharacters) {
  SizedFont font(20);
  const auto lengths = [&](std::string_view text) {
    std::vector<std::size_t> lengths;
    for (const TextLine& line : LayOutText(text, font, 65)) lengths.push_back(line.letters.size());
    return lengths;
  };
  // The spaces at the break belong to neither line: 5 letters for "12 12" and 4 for "1234".
  EXPECT_THAT(lengths("12 12  1234"), ElementsAre(5, 4));
  EXPECT_THAT(lengths("1234567"), ElementsAre(5, 2));
  // Three characters of 20 fit into 65. The full stop may not begin a line, so it takes the
  // character before it along, which gives 3, 2, 2 instead of 3, 3, 1.
  EXPECT_THAT(lengths("正在更新资源。"), ElementsAre(3, 2, 2));
  // A carriage return with its line feed is one break, the empty line counts, and the invalid byte
  // and the emoji are one letter each.
  EXPECT_THAT(lengths("a\r\n\n\xFF😀"), ElementsAre(1, 0, 2));
  EXPECT_THAT(lengths(""), ElementsAre(0));
}

TEST_F(Drawing, AbsurdValuesDoNoHarm) {
  PutPng("Dot.png", 1, {Red});
  BuildCamera();
  // Zero, negative, vanishing and huge. Twice the last value no longer fits into a float.
  for (const char* size : {"0", "-1", "1e-30", "1e6", "3e38"}) {
    Build(Format(R"({{"components": [{{"type": "Canvas"}},
      {{"type": "Camera", "fieldOfView": {0}, "nearPlane": {0}, "background": [{0}, 0, 0, {0}]}}], "children": [
      {{"components": [{{"type": "TextGraphic", "text": "a\u0000\u200b", "fontSize": {0}}},
                       {{"type": "TextShadow", "distance": {0}}}]}},
      {{"scale": [{0}, {0}, 1], "rotation": [0, 0, {0}], "components": [{{"type": "Image", "sprite": "Dot"}},
         {{"type": "WorldImage", "size": [{0}, 1], "sprite": "Dot"}},
         {{"type": "LineRenderer", "positions": [[0, 0, 0], [0, 0, 0], [{0}, 1, 0], [0, 0, 0]], "startWidth": {0}}}],
       "children": [{{"scale": [1e300, 1, 1], "components": [{{"type": "TextGraphic", "text": "a"}},
                      {{"type": "RectangleTransform", "anchors": [0, 0, {0}, {0}]}}]}}]}}]}})",
                 size));
  }
  // All five scenes are drawn together. What they look like is left open; the frame must just come
  // out at its full size.
  EXPECT_EQ(display.Draw().Width(), 100);
  // A screen without area still gives a bitmap one pixel wide.
  Screen::SetSize(0, 0);
  EXPECT_EQ(display.Draw().Width(), 1);
}

}  // namespace
}  // namespace Ovra::Testing
