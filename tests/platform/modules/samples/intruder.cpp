// A shared object that must never get to run.

#include <cstdlib>

#include "platform/modules/module_stamp.h"

#ifdef STAMPED
OVRA_STAMP_MODULE("Future", Ovra::ModuleInterfaceVersion + 1);
#endif

[[gnu::constructor]] static void Run() { std::abort(); }
