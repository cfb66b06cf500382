#pragma once

namespace Ovra {

// Lets state that a forked child must not inherit as it stands be made right around each fork of this process:
// `prepare` runs in the forking thread just before it, and `parent` and `child` just after it, each in its process,
// where the child's one thread is the forking one. Hooks added later prepare first and finish last. Throws
// std::bad_alloc. Any thread.
void HookForks(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace Ovra
