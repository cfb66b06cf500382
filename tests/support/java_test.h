#pragma once

#include <filesystem>

#include "platform/java/java_class.h"
#include "support/engine_test.h"

namespace Ovra::Testing {

// A started engine in a real Java virtual machine, which checks every JNI call: a complaint fails the test.
class JavaTest : public EngineTest {
 protected:
  // As in an app, ovra.jar and `jar` are known only to the class loader that the host hands over.
  explicit JavaTest(const std::filesystem::path& jar);
  void TearDown() override;

  void SetActivity(const JavaObject& activity) const;

  // Collects garbage until the target of a `java.lang.ref.Reference` is gone. Throws if something keeps holding it.
  void AwaitCollection(const JavaObject& reference) const;

 private:
  void* _vm = nullptr;
};

}  // namespace Ovra::Testing
