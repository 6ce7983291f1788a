// One data file of a folder exported as `videoklub --export` exports it, for tests that look at
// what a reader beside the program gets.
#pragma once

#include <sstream>
#include <string>

#include "shell/club_export.h"

namespace videoklub::test {

// Its status, its CSV and its lines on standard error.
struct Exported {
    int status = -1;
    std::string csv;
    std::string error;
};

inline Exported Export(const std::string& folder, bool films) {
    std::ostringstream out;
    std::ostringstream error;
    Exported exported;
    exported.status = films ? ExportFilms(folder, out, error) : ExportMembers(folder, out, error);
    exported.csv = out.str();
    exported.error = error.str();
    return exported;
}

}  // namespace videoklub::test
