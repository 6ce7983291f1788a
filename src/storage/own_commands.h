// How a message names a command of the program's own so that the reader can run it as printed,
// where they stand: an installed program by its bare name, one run from a build folder by the
// path of the program beside it; and a path as a shell takes it.
#pragma once

#include <string>
#include <string_view>

namespace videoklub {

// A path as a shell command takes it: as it is when it holds only ordinary characters, else
// in single quotes (a quote inside it written '\''); one that begins with a dash after "./".
std::string ShellWord(const std::string& path);

// The command that runs the program `name` ("videoklub", "videoklub_make_demo_club"): its bare
// name when the shell's PATH finds the very file that lies beside the running program, or when
// none lies there; otherwise that file's absolute path, as a shell word (a build folder, or a
// prefix that is not on PATH).
std::string OwnCommand(std::string_view name);

// The command that shows a manual page of the program's ("videoklub" unless named): "man -l PATH"
// for the page the build put beside a program run from its build folder (man/NAME.1 there, or
// man/LANGUAGE/NAME.1 when the messages are in a language it has a page in), else "man NAME".
std::string ManualCommand(std::string_view page = "videoklub");

}  // namespace videoklub
