// A club's folder shared by a group, for the tests that take the parts of its owner, the
// members of its group and outsiders: the users and groups (numbers only), a step run as one
// of them in a child process, the folder and files made with owners and modes, and an
// outsider's read locks held while the test goes on. Taking another user's part needs the
// super-user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_directory.h"

namespace videoklub::test {

namespace club_users {

inline constexpr uid_t Owner = 1001;      // the club folder's owner, an operator
inline constexpr uid_t Colleague = 1002;  // another member of the club's group
inline constexpr uid_t Reader = 1003;     // in no group of the club's
inline constexpr uid_t Third = 1004;      // a third member of the club's group
inline constexpr gid_t ClubGroup = 2000;
// The size of an empty catalogue's film file: 30 slots of 340 bytes.
inline constexpr std::size_t FilmFileSize = 30 * 340;

struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

inline const User OwnerUser{Owner, Owner, {ClubGroup}};
inline const User ColleagueUser{Colleague, Colleague, {ClubGroup}};
inline const User ThirdUser{Third, Third, {ClubGroup}};
inline const User Root{0, 0, {}};

// Runs the code as that user in a child process (of root, or of that user), with that umask
// when one is given. What an exception of the code says goes to the error stream, so that a
// failed step of a user's part is seen.
inline ChildOutcome RunAs(const User& user, const std::function<void()>& body,
                          std::optional<mode_t> umaskBits = std::nullopt) {
    return RunInChild([&] {
        if (umaskBits) {
            ::umask(*umaskBits);
        }
        if (user.uid != ::geteuid() && (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
                                        ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
            ::_exit(ChildOtherEnd);
        }
        try {
            body();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            throw;
        }
    });
}

// Throws when a step of a user's part fails: in a child process an assertion would go
// unseen, the exception ends the child as a failure.
inline void Check(bool done, const std::string& what) {
    if (!done) {
        throw std::runtime_error(what);
    }
}

// Runs the code as that user and expects it to return; a failure of the test when it does
// not, and the test goes on.
inline void Do(const User& user, const std::function<void()>& body,
               std::optional<mode_t> umaskBits = std::nullopt) {
    const ChildOutcome outcome = RunAs(user, body, umaskBits);
    EXPECT_EQ(outcome.status, 0) << "a user's part failed: " << outcome.report;
}

// Runs the code as that user and throws when it does not return: the step may stand in
// another user's part, in a child process of its own.
inline void DoOrThrow(const User& user, const std::function<void()>& body) {
    const ChildOutcome outcome = RunAs(user, body);
    Check(outcome.status == 0, "a user's part failed: " + outcome.report);
}

inline struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

inline bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The outsider Reader's read locks (fcntl's `command`: F_SETLK or F_OFD_SETLK) on the files of
// the folder, taken in a child process of the outsider's and held while this lives.
class ReadersLocks {
  public:
    ReadersLocks(const std::string& folder, const std::vector<std::string>& names, int command) {
        int release[2];
        int locked[2];
        EXPECT_EQ(::pipe(release), 0);
        EXPECT_EQ(::pipe(locked), 0);
        reader_ = ::fork();
        if (reader_ == 0) {
            ::close(release[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(Reader) != 0 || ::setuid(Reader) != 0) {
                ::_exit(1);
            }
            std::vector<int> fds;
            for (const std::string& name : names) {
                const int fd = ::open((folder + name).c_str(), O_RDONLY);
                struct flock lock {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                if (fd < 0 || ::fcntl(fd, command, &lock) != 0) {
                    ::_exit(2);
                }
                fds.push_back(fd);
            }
            [[maybe_unused]] const ssize_t told = ::write(locked[1], "l", 1);
            char byte = 0;
            [[maybe_unused]] const ssize_t waited = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(locked[1]);
        char byte = 0;
        taken_ = ::read(locked[0], &byte, 1) == 1;
        ::close(locked[0]);
        release_ = release[1];
    }
    ~ReadersLocks() { Release(); }
    ReadersLocks(const ReadersLocks&) = delete;
    ReadersLocks& operator=(const ReadersLocks&) = delete;

    // Whether the outsider holds the locks.
    bool Taken() const { return taken_; }

    // Ends the outsider's process, and its locks with it.
    void Release() {
        if (reader_ > 0) {
            ::close(release_);
            ::waitpid(reader_, nullptr, 0);
            reader_ = -1;
        }
    }

  private:
    pid_t reader_ = -1;
    int release_ = -1;
    bool taken_ = false;
};

// Notes the events asked for of a file while it lives (by default every opening of it, as a
// path only it is no opening, every read and write, and every close of it opened for
// writing).
class FileWatch {
  public:
    explicit FileWatch(const std::string& path,
                       std::uint32_t events = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_WRITE)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), events), 0) << path;
    }
    ~FileWatch() { ::close(fd_); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // What has happened to the file, in order.
    std::string Events() {
        std::string seen;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) {
                    seen += "opened ";
                }
                if ((event->mask & IN_ACCESS) != 0) {
                    seen += "read ";
                }
                if ((event->mask & IN_MODIFY) != 0) {
                    seen += "written ";
                }
                if ((event->mask & IN_CLOSE_WRITE) != 0) {
                    seen += "opened-for-writing ";
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

  private:
    int fd_;
};

}  // namespace club_users

// A test's folder with club folders and files of other users' in it: made with the owner,
// group and mode given (the super-user's to do).
class SharedFolderFixture : public ::testing::Test {
  protected:
    // The test's folder with that mode, holding the club's folder "club" (the owner's, shared
    // with the group: 2770) with an empty catalogue and no members (the data files 0660), and
    // root's own folder "private" (0700).
    void MakeSharedClub(mode_t folderMode) {
        using namespace club_users;
        ASSERT_EQ(::chmod(dir_.Path().c_str(), folderMode), 0);
        MakeFolder("club", Owner, ClubGroup, 02770);
        club_ = dir_.PathOf("club");
        MakeFile("club/Filmovi.dat", std::string(FilmFileSize, '\0'), Owner, ClubGroup, 0660);
        MakeFile("club/Clanovi.dat", "", Owner, ClubGroup, 0660);
        MakeFolder("private", 0, 0, 0700);
    }

    void MakeFolder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::mkdir(dir_.PathOf(name).c_str(), 0700), 0) << name;
        ASSERT_EQ(::chown(dir_.PathOf(name).c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(dir_.PathOf(name).c_str(), mode), 0);
    }
    void MakeFile(const std::string& name, const std::string& bytes, uid_t uid, gid_t gid,
                  mode_t mode) {
        dir_.WriteFile(name, bytes);
        ASSERT_EQ(::chown(dir_.PathOf(name).c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(dir_.PathOf(name).c_str(), mode), 0);
    }

    TemporaryDirectory dir_;
    std::string club_;
};

}  // namespace videoklub::test
