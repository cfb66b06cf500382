/*
 * Names the view's component types as the arguments of one constant. Nothing here refers to that
 * constant, so its whole effect lies in its construction, which needs no call from elsewhere.
 */
#include "platform/engine/component_registry.h"
#include "platform/view/button.h"
#include "platform/view/camera.h"
#include "platform/view/canvas.h"
#include "platform/view/canvas_group.h"
#include "platform/view/image.h"
#include "platform/view/input_field.h"
#include "platform/view/line_renderer.h"
#include "platform/view/raw_image.h"
#include "platform/view/text_effect.h"
#include "platform/view/world_image.h"

namespace Ovra {
namespace {

const ComponentTypes<Button, Camera, Canvas, CanvasGroup, GraphicRaycaster, Image, InputField, LineRenderer, RawImage,
                     RectangleTransform, TextGraphic, TextOutline, TextShadow, WorldImage>
    componentTypes;

}  // namespace
}  // namespace Ovra
