#pragma once

namespace Ovra::Detail {

// Call before any other use of libcurl. Only the first call does anything. Any thread. Throws IoError.
void InitializeCurl();

}  // namespace Ovra::Detail
