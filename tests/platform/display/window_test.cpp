/*
 * Runs a window display on SDL's dummy driver: events pushed on SDL's queue are delivered and
 * drawn once, and the test reads what reached the engine.
 */
#include <SDL.h>

#include <cstdlib>

#include "platform/display/window_display.h"
#include "platform/engine/device.h"
#include "platform/view/input_field.h"
#include "support/view_test.h"

namespace Ovra::Testing {
namespace {

using Window = ViewTest;

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

TEST_F(Window, PassesOnItsSizeTheMouseTypingAndClosing) {
  Build(R"({"components": [{"type": "GraphicRaycaster"}], "children": [{"name": "Field", "components": [
    {"type": "InputField"}, {"type": "Image"}, {"type": "RectangleTransform", "anchors": [0, 0.9, 1, 1]}]}]})");
  // Must come before the window, since SDL picks its driver when its video starts.
  setenv("SDL_VIDEODRIVER", "dummy", true);
  WindowDisplay window("Test");
  window.ReportGraphics();
  EXPECT_EQ(Device::Current().Graphics().kind, "software");

  SDL_SetWindowSize(SDL_GetWindowFromID(1), 300, 200);
  // The top right pixel of the new size, inside the field's top tenth.
  Push({.button = {.type = SDL_MOUSEBUTTONDOWN, .button = SDL_BUTTON_LEFT, .state = SDL_PRESSED, .x = 299, .y = 0}});
  Push({.text = {.type = SDL_TEXTINPUT, .text = "你好"}});
  // Takes off one character, not one of its three bytes.
  Push({.key = {.type = SDL_KEYDOWN, .keysym = {.sym = SDLK_BACKSPACE}}});
  Push({.type = SDL_QUIT});
  window.DeliverInput();
  window.Draw();

  EXPECT_EQ(Screen::Width(), 300);
  EXPECT_EQ(Named<InputField>("Field")->Text(), "你");
  EXPECT_TRUE(Application::QuitRequested());
}

}  // namespace
}  // namespace Ovra::Testing
