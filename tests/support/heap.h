#pragma once

#include <malloc.h>
#include <sanitizer/allocator_interface.h>

#include <cstddef>

namespace Ovra::Testing {

// Bytes allocated and not yet freed.
inline std::size_t HeapInUse() {
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;  // What is allocated from the heap, and what is mapped for large blocks.
#endif
}

}  // namespace Ovra::Testing
