#pragma once

#include "platform/base/error.h"

namespace Ovra {

// The network or the operating system refused a socket operation.
class SocketError : public IoError {
 public:
  using IoError::IoError;
};

}  // namespace Ovra
