// The keys the real terminal's decoder makes of bytes a UTF-8 terminal sends, for tests that
// type characters the code page lacks, punctuation and escape sequences into commands.
#pragma once

#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace videoklub::test {

// Every key of the bytes, as if they came in one read and the input then paused: a lone Escape
// or an unfinished sequence is finished as when its time is up.
std::vector<Key> DecodedKeys(std::string_view utf8);

}  // namespace videoklub::test
