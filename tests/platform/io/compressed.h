#pragma once

#include <string>
#include <string_view>

namespace Ovra::Testing {

// `text` in `encoding`, or in "raw deflate", which some servers send as deflate. Unless `finished`, the stream stops at
// a flush: it holds every byte of the text, but not its end.
std::string Compressed(std::string_view encoding, std::string_view text, bool finished = true);

}  // namespace Ovra::Testing
