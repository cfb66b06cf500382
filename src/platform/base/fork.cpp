#include "platform/base/fork.h"

#include <pthread.h>

#include <new>

namespace Ovra {

void HookForks(void (*prepare)(), void (*parent)(), void (*child)()) {
  if (pthread_atfork(prepare, parent, child) != 0) throw std::bad_alloc();  // Its only failure.
}

}  // namespace Ovra
