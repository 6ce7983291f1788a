// Readable key scripts for the scripted terminal: Keys("abc<enter>x<esc><f1><ctrl-c>") gives
// the bytes a PC keyboard would hand the program for those keys, a key without a character of
// its own as 0 and its scan code.
#pragma once

#include <string>
#include <string_view>

namespace videoklub::test {

// Plain characters stand for themselves. Named keys in angle brackets: <enter>, <esc>, <bs>,
// <tab>, <ctrl-a> to <ctrl-z> (<ctrl-c> is the break), <f1> to <f12>, <up>, <down>, <left>,
// <right>, <home>, <end>, <pgup>, <pgdn>, <ins>, <del>, <lt> for a '<', and <xNN> for any byte
// in hexadecimal. An unknown name throws std::invalid_argument.
std::string Keys(std::string_view script);

}  // namespace videoklub::test
