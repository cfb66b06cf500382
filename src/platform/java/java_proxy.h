#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/java/java_object.h"

namespace Ovra {

// The base of a C++ implementation of a Java interface.
class JavaProxy {
 public:
  JavaProxy(const JavaProxy&) = delete;
  JavaProxy& operator=(const JavaProxy&) = delete;
  virtual ~JavaProxy() = default;

  // Makes the Java object that forwards to `proxy`, and keeps `proxy` for as long as Java can reach that object. Throws
  // as `JavaClass` does. Any thread.
  static JavaObject Expose(std::shared_ptr<JavaProxy> proxy);

  // Answers a call of the interface, other than `toString`, `hashCode` and `equals`, on whichever thread Java made it.
  // An error goes to the engine log, and Java gets null, or zero where it expects a primitive. So it does once the
  // application is quitting: no call arrives from then on, and quitting waits for those in progress.
  virtual JavaObject Invoke(std::string_view methodName, const JavaArguments& args) = 0;

 protected:
  explicit JavaProxy(std::string interfaceName) : _interfaceName(std::move(interfaceName)) {}

 private:
  const std::string _interfaceName;
};

}  // namespace Ovra
