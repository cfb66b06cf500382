/*
 * Ties a camera's enabling and disabling to the interface and the registry: enabling attaches the
 * interface's camera and then registers this one.
 */
#include "ui/world_camera_connector.h"

#include "platform/engine/component_registry.h"
#include "ui/ui_manager.h"
#include "ui/world_camera_registry.h"

using namespace Ovra;
using Assets::AOTScript::WorldCameraRegistry;
using Assets::AOTScript::UI::UIManager;

namespace {

const ComponentTypes<WorldCameraConnector> componentTypes;

}  // namespace

void WorldCameraConnector::OnCreate() { _worldCamera = Owner()->GetComponent<Camera>(); }

void WorldCameraConnector::OnDisable() { WorldCameraRegistry::Unregister(_worldCamera); }

void WorldCameraConnector::RegisterWorldCamera() {
  // Looks again in case `OnCreate` found no camera; with none still, enabling does nothing.
  if (!_worldCamera) _worldCamera = Owner()->GetComponent<Camera>();
  if (!_worldCamera) return;
  UIManager::Instance().AttachUICameraTo(_worldCamera);
  WorldCameraRegistry::Register(_worldCamera);
}
