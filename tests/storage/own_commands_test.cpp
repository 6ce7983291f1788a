// How messages name the program's own commands: as shell words, and by their paths beside the
// running program (the test program lies in the build folder, beside the tools) unless PATH
// finds that very file.
#include "storage/own_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace videoklub {
namespace {

std::string BuildFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program(path, static_cast<std::size_t>(length > 0 ? length : 0));
    return program.substr(0, program.rfind('/'));
}

// Sets PATH for the test and puts the old one back.
class PathFor {
  public:
    explicit PathFor(const std::string& path) {
        const char* old = std::getenv("PATH");
        old_ = old != nullptr ? old : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() { ::setenv("PATH", old_.c_str(), 1); }
    PathFor(const PathFor&) = delete;
    PathFor& operator=(const PathFor&) = delete;

  private:
    std::string old_;
};

TEST(OwnCommandsTest, ShellWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/club", "/srv/club"},     {"a/b-c_d.e+f,g:h@i%j", "a/b-c_d.e+f,g:h@i%j"},
        {"the club", "'the club'"},     {"the club's", "'the club'\\''s'"},
        {"$HOME", "'$HOME'"},           {"-club", "./-club"},
        {"-the club", "'./-the club'"}, {"", "''"},
    };
    for (const auto& [path, word] : cases) {
        EXPECT_EQ(ShellWord(path), word) << path;
    }
}

TEST(OwnCommandsTest, AToolBesideTheProgramIsNamedByItsPathUnlessPathFindsIt) {
    const std::string build = BuildFolder();
    ASSERT_EQ(::access((build + "/videoklub_make_demo_club").c_str(), X_OK), 0)
        << "the tool is built beside the tests";
    {
        const PathFor path("/usr/bin:/bin");
        EXPECT_EQ(OwnCommand("videoklub_make_demo_club"), build + "/videoklub_make_demo_club");
        // A name with no program beside this one is left as it is.
        EXPECT_EQ(OwnCommand("videoklub_no_such_tool"), "videoklub_no_such_tool");
    }
    {
        const PathFor path("/usr/bin:" + build);
        EXPECT_EQ(OwnCommand("videoklub_make_demo_club"), "videoklub_make_demo_club");
    }
}

TEST(OwnCommandsTest, TheManualPageOfTheBuildIsNamedByItsPath) {
    const std::string build = BuildFolder();
    ASSERT_EQ(::access((build + "/man/videoklub.1").c_str(), R_OK), 0)
        << "the manual page is built beside the tests";
    EXPECT_EQ(ManualCommand(), "man -l " + build + "/man/videoklub.1");
    EXPECT_EQ(ManualCommand("videoklub_make_demo_club"),
              "man -l " + build + "/man/videoklub_make_demo_club.1");
    EXPECT_EQ(ManualCommand("videoklub_none"), "man videoklub_none");
}

}  // namespace
}  // namespace videoklub
