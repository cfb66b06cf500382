#pragma once

#include "platform/java/java_object.h"

namespace Ovra {

// What a host that runs in a Java virtual machine hands over. The two references stay the host's own.
struct JavaHost {
  void* vm = nullptr;           // A `JavaVM*`. The machine must last as long as the process.
  void* classLoader = nullptr;  // A `jobject`: the loader of the application's classes and of ovra.jar.
  void* activity = nullptr;     // A `jobject`, or null while there is no activity.
};

// The host's Java virtual machine. Until there is one, every use of Java throws InvalidOperationError. Any thread: one
// that Java does not know yet is attached at its first use of Java, and detached when it ends.
class JavaRuntime {
 public:
  JavaRuntime() = delete;

  // For the host: at its start, and again when its activity changes. Throws ArgumentNullError without a machine or a
  // class loader.
  static void Connect(const JavaHost& host);

  static bool IsConnected();
  static JavaObject ClassLoader();
  static JavaObject CurrentActivity();

  // The `JavaVM*`, for a library that calls Java itself.
  static void* Machine();
};

}  // namespace Ovra
