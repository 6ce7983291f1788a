// The export and the check only read: a club whose files this user may read but not write (a
// bookkeeper's view of the club's folder, a backup on read-only media) exports whole, and is
// checked whole with one line more for each file the program's start would refuse, since it
// must write the files. A file that cannot be read at all gives the start's own line and
// status. The users are numbers only; the tests take their parts in child processes, so they
// need the super-user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/stops.h"
#include "films/film_file.h"
#include "members/member_file.h"
#include "shell/club_check.h"
#include "shell/club_export.h"
#include "storage/journal_writer.h"
#include "support/club_builders.h"
#include "support/identify_file.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

constexpr uid_t Owner = 1001;       // the club folder's owner, an operator
constexpr uid_t Bookkeeper = 1002;  // in the club's group
constexpr uid_t Stranger = 1003;    // in no group of the club's
constexpr gid_t ClubGroup = 2000;

struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

const User OwnerUser{Owner, Owner, {ClubGroup}};
const User BookkeeperUser{Bookkeeper, Bookkeeper, {ClubGroup}};
const User StrangerUser{Stranger, Stranger, {}};
const User Root{0, 0, {}};

// What the two exports, the check and the program's start give on a folder.
struct Answers {
    int filmsStatus = -1;
    std::string filmsCsv;
    std::string filmsError;
    int membersStatus = -1;
    std::string membersCsv;
    int checkStatus = -1;
    std::string checkOut;
    std::string checkError;
    int startStatus = -1;
    std::string startReport;
    // Why the child could not take its part (a mount refused); empty when it did.
    std::string skipped;
};

// The loads of the start: both files claimed, then loaded, for reading and writing.
void Start(const std::string& folder, Answers& answers) {
    try {
        FilmFile filmFile(folder);
        MemberFile memberFile(folder);
        ClaimFilmFile(filmFile);
        ClaimMemberFile(memberFile);
        FilmTable films{};
        LoadFilms(films, filmFile);
        MemberList members;
        LoadMembers(members, memberFile);
        answers.startStatus = 0;
    } catch (const ProgramStop& stop) {
        answers.startStatus = stop.status;
        answers.startReport = stop.report;
    }
}

Answers AskAll(const std::string& folder) {
    Answers answers;
    std::ostringstream out;
    std::ostringstream error;
    answers.filmsStatus = ExportFilms(folder, out, error);
    answers.filmsCsv = out.str();
    answers.filmsError = error.str();
    std::ostringstream memberOut;
    std::ostringstream memberError;
    answers.membersStatus = ExportMembers(folder, memberOut, memberError);
    answers.membersCsv = memberOut.str();
    std::ostringstream checkOut;
    std::ostringstream checkError;
    answers.checkStatus = CheckClub(folder, checkOut, checkError);
    answers.checkOut = checkOut.str();
    answers.checkError = checkError.str();
    Start(folder, answers);
    return answers;
}

void PutText(std::string& wire, const std::string& text) {
    wire += std::to_string(text.size()) + ":" + text;
}

std::string TakeText(const std::string& wire, std::size_t& at) {
    const std::size_t colon = wire.find(':', at);
    if (colon == std::string::npos) {
        at = wire.size();
        return "";
    }
    const std::size_t size = std::stoul(wire.substr(at, colon - at));
    at = colon + 1 + size;
    return wire.substr(colon + 1, size);
}

// Runs prepare (taking a user's identity, mounting), then AskAll on the folder, then finish, in
// a child process, and hands back what it answered. prepare returns why it could not, or "".
Answers AskInChild(const std::string& folder, const std::function<std::string()>& prepare,
                   const std::function<void()>& finish = {}) {
    int ends[2];
    if (::pipe(ends) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        Answers answers;
        answers.skipped = prepare();
        if (answers.skipped.empty()) {
            answers = AskAll(folder);
            if (finish) {
                finish();
            }
        }
        std::string wire;
        for (const int status : {answers.filmsStatus, answers.membersStatus, answers.checkStatus,
                                 answers.startStatus}) {
            PutText(wire, std::to_string(status));
        }
        for (const std::string* text :
             {&answers.filmsCsv, &answers.filmsError, &answers.membersCsv, &answers.checkOut,
              &answers.checkError, &answers.startReport, &answers.skipped}) {
            PutText(wire, *text);
        }
        std::size_t written = 0;
        while (written < wire.size()) {
            const ssize_t n = ::write(ends[1], wire.data() + written, wire.size() - written);
            if (n <= 0) {
                ::_exit(1);
            }
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string wire;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        wire.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int waitStatus = 0;
    ::waitpid(child, &waitStatus, 0);
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) << "the child failed";
    Answers answers;
    std::size_t at = 0;
    for (int* status : {&answers.filmsStatus, &answers.membersStatus, &answers.checkStatus,
                        &answers.startStatus}) {
        const std::string text = TakeText(wire, at);
        *status = text.empty() ? -1 : std::stoi(text);
    }
    for (std::string* text :
         {&answers.filmsCsv, &answers.filmsError, &answers.membersCsv, &answers.checkOut,
          &answers.checkError, &answers.startReport, &answers.skipped}) {
        *text = TakeText(wire, at);
    }
    return answers;
}

std::function<std::string()> As(const User& user) {
    return [user] {
        if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.gid) != 0 ||
            ::setuid(user.uid) != 0) {
            return std::string("the user's identity could not be taken: ") + std::strerror(errno);
        }
        return std::string();
    };
}

std::string UnwritableLine(const std::string& file, int status) {
    return file +
           ": can be read but not written; the program's start needs to write it and would stop "
           "with " +
           std::to_string(status) + "\n";
}

// A sound club of one film on the shelf and one member without debt.
void WriteClub(const test::TemporaryDirectory& dir, const std::string& folder) {
    dir.WriteFile(folder + "/Filmovi.dat", test::FilmOnTheShelfRecord());
    dir.WriteFile(folder + "/Clanovi.dat",
                  test::MemberRecordImage().Name("Pera Peric").Card(7).Status('D').Bytes());
}

// The CSV the export gives on the sound club, as its owner exports it from files it may write.
struct ClubCsv {
    std::string films;
    std::string members;
};

ClubCsv CsvOfWritableClub() {
    test::TemporaryDirectory dir;
    WriteClub(dir, ".");
    ClubCsv csv;
    std::ostringstream films;
    std::ostringstream members;
    std::ostringstream error;
    EXPECT_EQ(ExportFilms(dir.Path(), films, error), 0) << error.str();
    EXPECT_EQ(ExportMembers(dir.Path(), members, error), 0) << error.str();
    csv.films = films.str();
    csv.members = members.str();
    EXPECT_NE(csv.films.find("TIHA NOC"), std::string::npos);
    EXPECT_NE(csv.members.find("Pera Peric"), std::string::npos);
    return csv;
}

class ReadOnlyClubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the test takes other users' parts, which needs the super-user";
        }
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(club_.c_str(), 0755), 0);
    }
    void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    test::TemporaryDirectory dir_;
    const std::string club_ = dir_.PathOf("club");
    const std::string films_ = club_ + "/Filmovi.dat";
    const std::string members_ = club_ + "/Clanovi.dat";
};

// Files this user may read but not write: the export gives the CSV and 0, the check finds
// nothing in the records and says, for each such file, that the start would refuse it (as the
// start here does, with 5); a file it may write gets no line.
TEST_F(ReadOnlyClubTest, ReadableFilesThisUserMayNotWriteAreExportedAndChecked) {
    struct FileMode {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    struct Case {
        const char* name;
        User user;
        uid_t folderOwner;
        FileMode films;
        FileMode members;
        bool filmsWritable;
        bool membersWritable;
    };
    const Case cases[] = {
        {"read-only bits, the user's own files",
         StrangerUser,
         Owner,
         {Stranger, Stranger, 0444},
         {Stranger, Stranger, 0444},
         false,
         false},
        {"another user's files, readable by all",
         StrangerUser,
         Owner,
         {Owner, ClubGroup, 0644},
         {Owner, ClubGroup, 0644},
         false,
         false},
        {"readable by the club's group only",
         BookkeeperUser,
         Owner,
         {Owner, ClubGroup, 0640},
         {Owner, ClubGroup, 0640},
         false,
         false},
        {"root in the owner's folder, read-only bits",
         Root,
         Owner,
         {Owner, ClubGroup, 0444},
         {Owner, ClubGroup, 0444},
         false,
         false},
        {"only the member file read-only",
         StrangerUser,
         Owner,
         {Owner, ClubGroup, 0666},
         {Owner, ClubGroup, 0644},
         true,
         false},
        {"only the film file read-only",
         BookkeeperUser,
         Owner,
         {Owner, ClubGroup, 0640},
         {Owner, ClubGroup, 0660},
         false,
         true},
        {"both writable",
         BookkeeperUser,
         Owner,
         {Owner, ClubGroup, 0660},
         {Owner, ClubGroup, 0660},
         true,
         true},
    };
    const ClubCsv expected = CsvOfWritableClub();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteClub(dir_, "club");
        Own(club_, c.folderOwner, ClubGroup, 0755);
        Own(films_, c.films.uid, c.films.gid, c.films.mode);
        Own(members_, c.members.uid, c.members.gid, c.members.mode);
        const std::string filmsBefore = dir_.ReadFile("club/Filmovi.dat");
        const std::string membersBefore = dir_.ReadFile("club/Clanovi.dat");

        const Answers answers = AskInChild(club_, As(c.user));
        ASSERT_EQ(answers.skipped, "");
        EXPECT_EQ(answers.filmsStatus, 0) << answers.filmsError;
        EXPECT_EQ(answers.filmsCsv, expected.films);
        EXPECT_EQ(answers.membersStatus, 0);
        EXPECT_EQ(answers.membersCsv, expected.members);
        const bool startRefuses = !c.filmsWritable || !c.membersWritable;
        EXPECT_EQ(answers.startStatus, startRefuses ? AccessDeniedError : 0) << answers.startReport;
        std::string lines;
        if (!c.filmsWritable) {
            lines += UnwritableLine("Filmovi.dat", answers.startStatus);
        }
        if (!c.membersWritable) {
            lines += UnwritableLine("Clanovi.dat", AccessDeniedError);
        }
        EXPECT_EQ(answers.checkOut, lines);
        if (!startRefuses) {
            EXPECT_NE(answers.checkError.find("videoklub: no findings in Filmovi.dat and "
                                              "Clanovi.dat in " +
                                              club_ + "\n"),
                      std::string::npos)
                << answers.checkError;
        }
        EXPECT_EQ(answers.checkStatus, startRefuses ? CheckFindingsStatus : 0)
            << answers.checkError;
        EXPECT_EQ(dir_.ReadFile("club/Filmovi.dat"), filmsBefore);
        EXPECT_EQ(dir_.ReadFile("club/Clanovi.dat"), membersBefore);
    }
}

// The line for an unwritable file stands beside the records' findings and counts as one.
TEST_F(ReadOnlyClubTest, TheUnwritableLineComesWithTheRecordsFindings) {
    dir_.WriteFile("club/Filmovi.dat", "");
    dir_.WriteFile("club/Clanovi.dat",
                   test::MemberRecordImage().Name("Pera Peric").Card(0).Status('D').Bytes());
    Own(club_, Owner, ClubGroup, 0755);
    Own(films_, Owner, ClubGroup, 0644);
    Own(members_, Owner, ClubGroup, 0644);
    const Answers answers = AskInChild(club_, As(StrangerUser));
    ASSERT_EQ(answers.skipped, "");
    EXPECT_EQ(answers.checkOut,
              UnwritableLine("Filmovi.dat", 5) + UnwritableLine("Clanovi.dat", 5) +
                  "Clanovi.dat record 1, member 1 \"Pera Peric\": card number 0 is not above 0\n");
    EXPECT_EQ(answers.checkStatus, CheckFindingsStatus);
}

// The export's and the check's guard against a file half written by a save in place holds for a
// user who may only read the folder's files: the journal that marks such a save is read all
// the same, and the check lists no findings of the half-written file.
TEST_F(ReadOnlyClubTest, ASaveInPlaceCutShortKeepsAReaderFromExportingTheFile) {
    WriteClub(dir_, "club");
    {
        SessionJournal journal(club_);
        journal.Begin(*IdentifyFile(films_), *IdentifyFile(members_));
        const std::vector<std::uint8_t> writtenInPlace = {FilmContentsId, 0, 0, 0};
        ASSERT_TRUE(journal.Append(JournalEntryKind::Contents, writtenInPlace));
        ASSERT_TRUE(journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork({})));
    }
    const std::string journal = club_ + "/" + std::string(JournalFileName);
    Own(club_, Owner, ClubGroup, 0755);
    Own(films_, Owner, ClubGroup, 0644);
    Own(members_, Owner, ClubGroup, 0644);
    Own(journal, Owner, ClubGroup, 0644);
    const Answers answers = AskInChild(club_, As(StrangerUser));
    ASSERT_EQ(answers.skipped, "");
    EXPECT_EQ(answers.filmsStatus, SaveUnderWayStatus) << answers.filmsError;
    EXPECT_EQ(answers.filmsCsv, "");
    EXPECT_NE(answers.filmsError.find("in place was cut short"), std::string::npos)
        << answers.filmsError;
    EXPECT_EQ(answers.membersStatus, 0);
    EXPECT_EQ(answers.checkStatus, SaveUnderWayStatus) << answers.checkError;
    EXPECT_EQ(answers.checkOut, "");
    EXPECT_NE(answers.checkError.find("in place was cut short"), std::string::npos)
        << answers.checkError;
    EXPECT_NE(answers.checkError.find("then check again"), std::string::npos) << answers.checkError;
}

// A file this user cannot read at all, or a folder it cannot enter, gives what the start gives
// (the other file one it could also write, so the start stops at that one): its report line
// and status; the export of the other file goes on.
TEST_F(ReadOnlyClubTest, AFileThatCannotBeReadGivesTheStartsLineAndStatus) {
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t filmsMode;
        mode_t membersMode;
        bool filmsReadable;
        bool membersReadable;
    };
    const Case cases[] = {
        {"the film file private", 0755, 0600, 0666, false, true},
        {"the member file private", 0755, 0666, 0600, true, false},
        {"write-only files", 0755, 0222, 0222, false, false},
        {"a folder that cannot be entered", 0700, 0666, 0666, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteClub(dir_, "club");
        Own(club_, Owner, ClubGroup, c.folderMode);
        Own(films_, Owner, ClubGroup, c.filmsMode);
        Own(members_, Owner, ClubGroup, c.membersMode);
        const Answers answers = AskInChild(club_, As(StrangerUser));
        ASSERT_EQ(answers.skipped, "");
        EXPECT_EQ(answers.startStatus, AccessDeniedError);
        ASSERT_NE(answers.startReport, "");
        EXPECT_EQ(answers.checkStatus, answers.startStatus);
        EXPECT_EQ(answers.checkOut, "");
        EXPECT_EQ(answers.checkError.rfind(answers.startReport + "\n", 0), 0u)
            << answers.checkError;
        EXPECT_NE(answers.checkError.find("cannot read"), std::string::npos) << answers.checkError;
        if (c.filmsReadable) {
            EXPECT_EQ(answers.filmsStatus, 0) << answers.filmsError;
        } else {
            EXPECT_EQ(answers.filmsStatus, AccessDeniedError);
            EXPECT_EQ(answers.filmsCsv, "");
            EXPECT_NE(answers.filmsError.find(answers.startReport), std::string::npos)
                << answers.filmsError;
        }
        EXPECT_EQ(answers.membersStatus, c.membersReadable ? 0 : AccessDeniedError);
    }
}

// A club on a file system mounted read-only (a backup on read-only media): exported and
// checked, and the start, whose open for writing the system refuses as write-protected, is
// named with its own status. The mount lives in a mount namespace of the child's own, so it
// goes with the child however it ends; it is unmounted all the same.
TEST_F(ReadOnlyClubTest, AClubOnAReadOnlyMountIsExportedAndChecked) {
    const ClubCsv expected = CsvOfWritableClub();
    const std::string mountPoint = club_;
    const Answers answers = AskInChild(
        club_,
        [&] {
            if (::unshare(CLONE_NEWNS) != 0) {
                return std::string("no mount namespace of its own: ") + std::strerror(errno);
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
                return std::string("mount refused: ") + std::strerror(errno);
            }
            WriteClub(dir_, "club");
            if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
                const std::string why =
                    std::string("read-only remount refused: ") + std::strerror(errno);
                ::umount(mountPoint.c_str());
                return why;
            }
            return std::string();
        },
        [&] {
            // A failed unmount ends the child as a failure.
            if (::umount(mountPoint.c_str()) != 0) {
                ::_exit(1);
            }
        });
    // Whatever the child mounted never reached this namespace.
    EXPECT_EQ(test::TemporaryDirectory::EntriesOf(club_), std::vector<std::string>{});
    if (!answers.skipped.empty()) {
        GTEST_SKIP() << answers.skipped;
    }
    EXPECT_EQ(answers.filmsStatus, 0) << answers.filmsError;
    EXPECT_EQ(answers.filmsCsv, expected.films);
    EXPECT_EQ(answers.membersStatus, 0);
    EXPECT_EQ(answers.membersCsv, expected.members);
    EXPECT_EQ(answers.startStatus, WriteProtectedError) << answers.startReport;
    EXPECT_EQ(answers.checkOut, UnwritableLine("Filmovi.dat", WriteProtectedError) +
                                    UnwritableLine("Clanovi.dat", WriteProtectedError));
    EXPECT_EQ(answers.checkStatus, CheckFindingsStatus) << answers.checkError;
}

}  // namespace
}  // namespace videoklub
