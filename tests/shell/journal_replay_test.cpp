// The session journal seen from the whole program: a session that ends other than by the end
// of work or the break is finished at the next start as if the end of work had come right
// after its last finished command, byte for byte; the break keeps nothing; a journal that does
// not belong to the files is kept aside and the files are left alone; a cut or garbled journal
// is applied up to its last whole entry or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "shell/demo_club.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "storage/data_file_names.h"
#include "support/child_process.h"
#include "support/club_builders.h"
#include "support/console_frame.h"
#include "support/keys_script.h"
#include "support/operator_actions.h"
#include "support/operator_locale.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::Keys;
using test::RunInChild;
using test::TemporaryDirectory;

constexpr const char* Journal = ".videoklub-journal";

// How a scripted session ends once its keys are used up.
enum class Ending {
    EndOfWork,  // the keys end with the end of work
    Kill,       // SIGKILL, nothing cleaned up
    Outside,    // a break from outside: SIGTERM, a hang-up (the real terminal's, in the e2e test)
    Break,      // the operator's break
};

const char* NameOf(Ending ending) {
    switch (ending) {
        case Ending::EndOfWork:
            return "the end of work";
        case Ending::Kill:
            return "SIGKILL";
        case Ending::Outside:
            return "a break from outside";
        case Ending::Break:
            return "the break";
    }
    return "";
}

class EndingTerminal : public test::ScriptedTerminal {
  public:
    explicit EndingTerminal(Ending ending) : ending_(ending) {}
    std::optional<Key> WaitKey() override {
        if (ScriptDone() && ending_ != Ending::EndOfWork) {
            if (ending_ == Ending::Kill) {
                ::raise(SIGKILL);
            }
            ended_ = true;
            return std::nullopt;
        }
        return ScriptedTerminal::WaitKey();
    }
    bool BreakPending() override { return ended_ || ScriptedTerminal::BreakPending(); }
    bool BreakFromOutside() override { return ended_ && ending_ == Ending::Outside; }

  private:
    Ending ending_;
    bool ended_ = false;
};

// The whole program on the folder in a child process, as main runs it: the claim, an earlier
// session finished, the work; returns its exit status (-1 for a kill).
int RunSession(const std::string& folder, const std::string& keys, Ending ending) {
    return RunInChild([&] {
               EndingTerminal terminal(ending);
               terminal.Type(keys);
               Console console(terminal);
               test::RunProgramOn(console, folder);
           })
        .status;
}

// The same; the lines the program leaves on standard error after its end. The terminal's
// date is the system's, the one a start that finishes a journal saves by, so the day's backups
// of the two saves stand in one folder.
std::string LinesAfter(const std::string& folder, const std::string& keys, Ending ending) {
    return RunInChild([&] {
               EndingTerminal terminal(ending);
               const std::time_t now = std::time(nullptr);
               std::tm local{};
               localtime_r(&now, &local);
               terminal.today = CalendarDate{static_cast<std::uint16_t>(local.tm_year + 1900),
                                             static_cast<std::uint16_t>(local.tm_mon + 1),
                                             static_cast<std::uint16_t>(local.tm_mday),
                                             static_cast<std::uint16_t>(local.tm_wday)};
               terminal.Type(keys);
               Console console(terminal);
               test::ConsoleFrame frame(console);
               RunProgram(frame.Frame(), folder);
               throw ProgramStop{0, frame.afterLines, false};
           })
        .report;
}

// The entries of the folder but the day's backups.
std::vector<std::string> EntriesBesideTheBackups(const TemporaryDirectory& dir) {
    std::vector<std::string> entries = dir.Entries();
    std::erase(entries, std::string("Kopije"));
    return entries;
}

std::pair<std::string, std::string> Files(const TemporaryDirectory& dir) {
    return {dir.ReadFile("Filmovi.dat"), dir.ReadFile("Clanovi.dat")};
}

struct Command {
    const char* name;
    // From the main menu to the menu the command came from, standing again.
    std::string keys;
    // From there back to the main menu.
    std::string back;
    // Keys of a finished command of the same session before it, and a part of the command
    // itself, for a kill in the middle of the command.
    std::string before;
    std::string part;
};

// On the demo club: slot 1 holds a rented film, slot 2 one on the shelf; the head of the list
// (card 104) owes nothing, card 101 holds three cassettes.
std::vector<Command> Commands() {
    const std::string addFilm = Keys("11k-9<enter>novi film<enter>Mika Mikic<enter>d<enter>x");
    return {
        {"add a film", addFilm, "7", "", Keys("11k-9<enter>novi")},
        {"delete a film", addFilm + Keys("2xy"), "7", addFilm, addFilm + Keys("2")},
        {"change a film",
         Keys("162<enter>x") + Keys("n-9<enter>novi naslov<enter>Neko<enter>t<enter>y"), "7", "",
         Keys("162<enter>xn-9<enter>")},
        {"enrol a member", Keys("21Novi Clan<enter>55<enter>x"), "8", "", Keys("21Novi")},
        {"delete a member", Keys("22xx"), "8", "", Keys("22")},
        {"rent", Keys("24102<enter>robot iz zemuna<enter>n<enter>x"), "8", "",
         Keys("24102<enter>robot iz zemuna<enter>")},
        {"return", Keys("25101<enter>xy"), "8", "", Keys("25101<enter>")},
        {"change a member", Keys("271<enter>xNovo Ime<enter>robot iz zemuna<enter>n<enter>x"), "8",
         "", Keys("271<enter>xNovo Ime<enter>")},
    };
}

// The files a session leaves that does the keys and ends with the end of work, after one more
// start that ends the work at once.
std::pair<std::string, std::string> EndedAndStartedAgain(const std::string& keys) {
    TemporaryDirectory dir;
    EXPECT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    EXPECT_EQ(RunSession(dir.Path(), keys, Ending::EndOfWork), 0);
    EXPECT_EQ(RunSession(dir.Path(), "3", Ending::EndOfWork), 0);
    return Files(dir);
}

// The files a session leaves that does the keys and ends with the end of work.
std::pair<std::string, std::string> EndedOnce(const std::string& keys) {
    TemporaryDirectory dir;
    EXPECT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    EXPECT_EQ(RunSession(dir.Path(), keys, Ending::EndOfWork), 0);
    return Files(dir);
}

// Every kind of changing command, ended by a kill, a break from outside, or a kill in its
// middle: the next start and an end of work at once leave both files byte for byte as a
// session that ended the work right after the same command (after the one before it, for a
// kill in the middle) and was started once more.
TEST(JournalReplayTest, ASessionEndedAnyOtherWayIsFinishedAsTheEndOfWorkWouldHaveIt) {
    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        const auto ended = EndedAndStartedAgain(command.keys + command.back + "3");
        TemporaryDirectory untouched;
        WriteDemoClub(untouched.Path());
        for (const Ending ending : {Ending::Kill, Ending::Outside}) {
            SCOPED_TRACE(NameOf(ending));
            TemporaryDirectory dir;
            WriteDemoClub(dir.Path());
            RunSession(dir.Path(), command.keys, ending);
            // The command changed the club: its entry stands in the journal, the files are
            // untouched.
            const JournalFound found = ReadJournal(dir.Path());
            ASSERT_EQ(found.state, JournalFound::State::Read);
            EXPECT_FALSE(found.entries.empty());
            EXPECT_EQ(Files(dir), Files(untouched));
            EXPECT_EQ(RunSession(dir.Path(), "3", Ending::EndOfWork), 0);
            EXPECT_EQ(Files(dir), ended);
            EXPECT_EQ(EntriesBesideTheBackups(dir),
                      (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
        }
        SCOPED_TRACE("killed in the middle of the command");
        // With no command finished before it there is nothing to finish: the journal goes
        // and the one end of work saves.
        const auto before = command.before.empty()
                                ? EndedOnce("3")
                                : EndedAndStartedAgain(command.before + command.back + "3");
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        RunSession(dir.Path(), command.part, Ending::Kill);
        EXPECT_EQ(RunSession(dir.Path(), "3", Ending::EndOfWork), 0);
        EXPECT_EQ(Files(dir), before);
    }
}

// A session that finished no changing command, ended by a kill or from outside at the main
// menu, after a command that changed nothing, or in the middle of a changing one: the next
// start removes its journal and leaves both files byte for byte and makes no backup.
TEST(JournalReplayTest, ASessionWithNoFinishedChangeLeavesTheFilesAndTheBackupsAlone) {
    const struct {
        const char* name;
        std::string keys;
        Ending ending;
    } cases[] = {
        {"killed at the main menu", "", Ending::Kill},
        {"ended from outside at the main menu", "", Ending::Outside},
        {"killed after a look-up", Keys("132<enter>x7"), Ending::Kill},
        {"killed in the middle of an enrolment", Keys("21Novi"), Ending::Kill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        const auto before = Files(dir);
        RunSession(dir.Path(), c.keys, c.ending);
        ASSERT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::Read);
        const test::ChildOutcome outcome = RunInChild([&] {
            Club club(dir.Path());
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            ::_exit(club.notices.empty() ? 0 : 3);
        });
        EXPECT_EQ(outcome.status, 0) << "a notice for a journal of nothing";
        EXPECT_EQ(Files(dir), before);
        // Only the claims' lock files come beside them: no journal and no backup folder.
        std::vector<std::string> left = dir.Entries();
        std::erase_if(left, [](const std::string& name) { return name.ends_with(".lock"); });
        EXPECT_EQ(left, (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    }
}

// After the program has ended, the operator reads what the safety nets did and what became of
// the session's work: kept for the next start, saved by it, thrown away by the break, or set
// aside with its name.
TEST(JournalReplayTest, TheLinesAfterTheEndSayWhatBecameOfTheWork) {
    const std::string enrol = Commands()[3].keys;
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    const std::string journal = dir.PathOf(Journal);
    const struct {
        const char* name;
        std::string keys;
        Ending ending;
        std::string lines;
    } steps[] = {
        {"ended from outside after an enrolment", enrol, Ending::Outside,
         "videoklub: the work ended without the end of work; the session's 1 finished command "
         "is kept in the journal " +
             journal + ", and the next start saves it in the data files\n"},
        {"the next start, ended at once", "3", Ending::EndOfWork,
         "videoklub: an earlier session ended before its work was saved; its 1 finished command "
         "was saved in " +
             dir.PathOf("Filmovi.dat") + " and " + dir.PathOf("Clanovi.dat") + "\n"},
        {"the break after two enrolments",
         Keys("21Prvi<enter>56<enter>x8") + Keys("21Drugi<enter>57<enter>x"), Ending::Break,
         "videoklub: the break ended the work without saving: the session's 2 finished "
         "commands are not saved, and the data files are as it found them\n"},
        {"ended from outside at the main menu", "", Ending::Outside,
         "videoklub: the work ended without the end of work; the session had changed nothing, "
         "and the data files are as it found them\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(LinesAfter(dir.Path(), step.keys, step.ending), step.lines);
    }
    SCOPED_TRACE("a journal of no club's");
    dir.WriteFile(Journal, "no journal at all");
    const std::string lines = LinesAfter(dir.Path(), "3", Ending::EndOfWork);
    EXPECT_NE(lines.find("was not applied"), std::string::npos) << lines;
    EXPECT_NE(lines.find("it is kept as " + dir.PathOf("videoklub-journal.not-applied.1")),
              std::string::npos)
        << lines;
}

// The same lines in a Serbian locale: the catalogue's Serbian, the counts in Serbian's forms.
TEST(JournalReplayTest, InSerbianTheLinesAfterTheEndSpeakSerbian) {
    const test::OperatorLocale serbian("sr_RS.UTF-8");
    ASSERT_TRUE(serbian.Available());
    const std::string enrol = Commands()[3].keys;
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    const std::string journal = dir.PathOf(Journal);
    const struct {
        const char* name;
        std::string keys;
        Ending ending;
        std::string lines;
    } steps[] = {
        {"ended from outside after an enrolment", enrol, Ending::Outside,
         "videoklub: rad se zavrsio bez kraja rada; 1 zavrsena komanda sesije cuva se u "
         "dnevniku " +
             journal + ", i sledece pokretanje je cuva u datotekama sa podacima\n"},
        {"the next start, ended at once", "3", Ending::EndOfWork,
         "videoklub: ranija sesija se zavrsila pre nego sto je njen posao sacuvan; njena 1 "
         "zavrsena komanda sacuvana je u " +
             dir.PathOf("Filmovi.dat") + " i " + dir.PathOf("Clanovi.dat") + "\n"},
        {"the break after two enrolments",
         Keys("21Prvi<enter>56<enter>x8") + Keys("21Drugi<enter>57<enter>x"), Ending::Break,
         "videoklub: prekid je zavrsio rad bez cuvanja: 2 zavrsene komande sesije nisu "
         "sacuvane, i datoteke sa podacima su onakve kakve ih je sesija zatekla\n"},
        {"ended from outside at the main menu", "", Ending::Outside,
         "videoklub: rad se zavrsio bez kraja rada; sesija nije nista promenila, i datoteke sa "
         "podacima su onakve kakve ih je zatekla\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(LinesAfter(dir.Path(), step.keys, step.ending), step.lines);
    }
}

// The break after several commands keeps nothing of the session: the files are as they were
// and no journal is left.
TEST(JournalReplayTest, TheBreakKeepsNothingOfTheSession) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    const auto before = Files(dir);
    std::string keys;
    for (const Command& command : Commands()) {
        keys += command.keys + command.back;
    }
    EXPECT_EQ(RunSession(dir.Path(), keys, Ending::Break), 255);
    EXPECT_EQ(Files(dir), before);
    EXPECT_EQ(EntriesBesideTheBackups(dir),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
}

// A session of several commands left by a kill, and its journal; the states the files take
// when the end of work follows each of its commands.
struct KilledSession {
    std::string keys;
    std::string journal;
    std::pair<std::string, std::string> filesBefore;
    // After 0, 1, 2 ... commands, each followed at once by the end of work.
    std::vector<std::pair<std::string, std::string>> endedAfter;
};

KilledSession KillASession(const TemporaryDirectory& dir) {
    KilledSession session;
    WriteDemoClub(dir.Path());
    session.filesBefore = Files(dir);
    std::string keys;
    session.endedAfter.push_back([] {
        TemporaryDirectory once;
        WriteDemoClub(once.Path());
        EXPECT_EQ(RunSession(once.Path(), "3", Ending::EndOfWork), 0);
        return Files(once);
    }());
    for (const Command& command : Commands()) {
        if (command.before.empty()) {  // the delete of a film brings its own add
            keys += command.keys + command.back;
            TemporaryDirectory once;
            WriteDemoClub(once.Path());
            EXPECT_EQ(RunSession(once.Path(), keys + "3", Ending::EndOfWork), 0);
            session.endedAfter.push_back(Files(once));
        }
    }
    RunSession(dir.Path(), keys, Ending::Kill);
    session.journal = dir.ReadFile(Journal);
    session.keys = keys;
    return session;
}

// The journal cut at every length (a crash while an entry was written) and garbled: the next
// start leaves the files as the end of work after one of the session's commands would have,
// or, where the journal is no journal any more, keeps it aside and leaves the files alone.
TEST(JournalReplayTest, ACutOrGarbledJournalIsAppliedUpToAWholeEntryOrNotAtAll) {
    TemporaryDirectory dir;
    const KilledSession session = KillASession(dir);
    ASSERT_EQ(session.endedAfter.size(), 8u);
    // Where the journal's whole entries end: behind the header and behind each entry.
    std::vector<std::size_t> ends = {session.journal.size()};
    {
        const JournalFound found = ReadJournal(dir.Path());
        std::size_t at = found.wholeLength;
        for (auto k = found.entries.size(); k-- > 0;) {
            at -= 4 + 1 + found.entries[k].payload.size() + 8;
            ends.push_back(at);
        }
    }
    // A journal is the journal of the very files it was written on: each trial kills the same
    // session anew on its own files, then cuts or garbles that journal the same way.
    // The state the files are in: the first of the session's states from `from` on (a state
    // may come back: a member enrolled and deleted again), -1 for files left alone.
    const auto judge = [&](const std::function<std::string(std::string)>& spoil,
                           const std::string& what, int from = 0) {
        SCOPED_TRACE(what);
        TemporaryDirectory trial;
        WriteDemoClub(trial.Path());
        RunSession(trial.Path(), session.keys, Ending::Kill);
        trial.WriteFile(Journal, spoil(trial.ReadFile(Journal)));
        // 9: a notice said the journal was not applied; 10: a notice said it was applied only
        // up to a damaged entry.
        const test::ChildOutcome outcome = RunInChild([&] {
            Club club(trial.Path());
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            if (club.notices.find("not applied; it is kept as") != std::string::npos &&
                club.notices.find("damaged at its entry") != std::string::npos &&
                club.notices.find("was not applied (") == std::string::npos) {
                ::_exit(10);
            }
            if (club.notices.find("not applied") != std::string::npos) {
                ::_exit(9);
            }
        });
        if (outcome.status == 9) {
            EXPECT_EQ(Files(trial), session.filesBefore);
            EXPECT_TRUE(std::filesystem::exists(trial.PathOf("videoklub-journal.not-applied.1")));
            return -1;
        }
        if (outcome.status == 10) {
            // Never in silence: the journal as found is kept aside beside the files saved.
            EXPECT_TRUE(std::filesystem::exists(trial.PathOf("videoklub-journal.not-applied.1")));
        } else {
            EXPECT_EQ(outcome.status, 0);
        }
        EXPECT_FALSE(std::filesystem::exists(trial.PathOf(Journal)));
        // A journal without a whole command holds nothing to finish: it goes, the files stay.
        if (Files(trial) == session.filesBefore) {
            return -1;
        }
        for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < session.endedAfter.size();
             ++k) {
            if (Files(trial) == session.endedAfter[k]) {
                return static_cast<int>(k);
            }
        }
        ADD_FAILURE() << "the files are in a state the session never had";
        return -2;
    };
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 0; cut < session.journal.size(); cut += 211) {
        cuts.push_back(cut);
    }
    for (const std::size_t end : ends) {
        cuts.insert(cuts.end(), {end - 1, end, end + 1});
    }
    std::sort(cuts.begin(), cuts.end());
    int last = -1;
    int applied = 0;
    for (const std::size_t cut : cuts) {
        const int k = judge([&](std::string journal) { return journal.substr(0, cut); },
                            "cut at " + std::to_string(cut), last);
        // A longer journal never gives an earlier state.
        EXPECT_GE(k, last);
        last = std::max(last, k);
        applied += k >= 0 ? 1 : 0;
    }
    EXPECT_EQ(last, 7);
    EXPECT_GT(applied, 8);
    for (std::size_t at = 0; at < session.journal.size(); at += 509) {
        judge(
            [&](std::string journal) {
                journal[at] = static_cast<char>(journal[at] ^ 0x5A);
                return journal;
            },
            "garbled at " + std::to_string(at));
    }
}

// A journal belongs to the bytes it was written on, whichever files hold them now: a copy of
// the same bytes put over a data file (an operator's repair after a crash), or the files and
// the journal copied to another folder, keep the session's work, which the next start saves. A
// journal whose files hold other bytes is never applied: it is kept aside, one line says where,
// and the files stay as they are.
TEST(JournalReplayTest, AJournalIsAppliedToTheSameBytesWhereverTheyLieAndKeptAsideFromOthers) {
    TemporaryDirectory source;
    const KilledSession session = KillASession(source);
    struct Case {
        const char* what;
        std::function<void(const TemporaryDirectory&)> change;
        bool applied;
    };
    const auto rewrite = [](const TemporaryDirectory& dir, const char* name) {
        const std::string bytes = dir.ReadFile(name);
        dir.WriteFile("new", bytes);
        ::rename(dir.PathOf("new").c_str(), dir.PathOf(name).c_str());
    };
    const Case cases[] = {
        {"the film file saved again by another program, to the same bytes",
         [&](const TemporaryDirectory& dir) { rewrite(dir, "Filmovi.dat"); }, true},
        {"a copy of the member file put back",
         [&](const TemporaryDirectory& dir) { rewrite(dir, "Clanovi.dat"); }, true},
        {"the files of the same bytes in another folder, with the journal",
         [](const TemporaryDirectory&) {}, true},
        {"a byte of the film file edited, its time of change put back",
         [](const TemporaryDirectory& dir) {
             struct stat before {};
             ::stat(dir.PathOf("Filmovi.dat").c_str(), &before);
             std::fstream file(dir.PathOf("Filmovi.dat"),
                               std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(1);
             file.put('X');
             file.close();
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, dir.PathOf("Filmovi.dat").c_str(), times, 0);
         },
         false},
        {"a record of the member file gone",
         [](const TemporaryDirectory& dir) {
             const std::string members = dir.ReadFile("Clanovi.dat");
             dir.WriteFile("Clanovi.dat", members.substr(0, members.size() - 2590));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        ASSERT_EQ(Files(dir), session.filesBefore);
        dir.WriteFile(Journal, session.journal);
        c.change(dir);
        const auto files = Files(dir);
        const test::ChildOutcome outcome = RunInChild([&] {
            Club club(dir.Path());
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            const std::string text = club.notices;
            const bool oneLine =
                !text.empty() && text.find('\n') == text.size() - 1 &&
                text.find(dir.PathOf("videoklub-journal.not-applied.1")) != std::string::npos;
            const bool saved = text.find("were saved in") != std::string::npos &&
                               text.find("not applied") == std::string::npos;
            ::_exit(c.applied ? (saved ? 0 : 3) : (oneLine ? 0 : 4));
        });
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Journal)));
        if (c.applied) {
            EXPECT_EQ(outcome.status, 0)
                << "no notice of the work saved, or one of a journal set aside";
            EXPECT_TRUE(Files(dir) == session.endedAfter.back()) << "not the session's work";
        } else {
            EXPECT_EQ(outcome.status, 0) << "no line that names the journal kept aside";
            EXPECT_EQ(Files(dir), files);
            EXPECT_EQ(dir.ReadFile("videoklub-journal.not-applied.1"), session.journal);
        }
    }
}

// A journal of the former format (its checksums taken with another hash) on the very files it
// was written on is never read as one of this format: it is kept aside with its line, and the
// files stay as the session left them.
TEST(JournalReplayTest, AJournalOfTheFormerFormatIsKeptAsideWithItsLine) {
    TemporaryDirectory dir;
    const KilledSession session = KillASession(dir);
    std::string former = session.journal;
    former[8] = 1;  // the format version, behind the eight magic bytes
    dir.WriteFile(Journal, former);
    const auto files = Files(dir);
    const std::string expected =
        "videoklub: the journal of an earlier session was not applied (it was written by "
        "another version of the program); it is kept as " +
        dir.PathOf("videoklub-journal.not-applied.1") +
        ", and the data files hold nothing of its work\n";
    const test::ChildOutcome outcome = RunInChild([&] {
        Club club(dir.Path());
        ClaimDataFiles(club);
        FinishEarlierSession(club);
        ::_exit(club.notices == expected ? 0 : 3);
    });
    EXPECT_EQ(outcome.status, 0) << "not the line that names the journal kept aside";
    EXPECT_EQ(Files(dir), files);
    EXPECT_EQ(Files(dir), session.filesBefore);
    EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Journal)));
    EXPECT_EQ(dir.ReadFile("videoklub-journal.not-applied.1"), former);
}

// A journal that cannot be made (the folder takes no new file) stops nothing: the work is saved
// at key 3 (in place), and the line for the end says the session ran without a journal.
TEST(JournalReplayTest, ASessionWithoutAJournalIsSavedAtTheEndOfWorkAndSaysSo) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    const auto ended = EndedAndStartedAgain(Commands()[5].keys + "83");
    test::GiveToOrdinaryUser(dir.Path());
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const test::ChildOutcome outcome = test::RunAsOrdinaryUser([&] {
        EndingTerminal terminal(Ending::EndOfWork);
        terminal.Type(Commands()[5].keys + "83");
        Console console(terminal);
        Club club(dir.Path());
        ClaimDataFiles(club);
        RunClub(console, club);
        const std::string line = JournalFailureLine(club);
        if (line.find("ran without a journal") == std::string::npos) {
            ::_exit(3);
        }
    });
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(EntriesBesideTheBackups(dir),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    EXPECT_EQ(RunSession(dir.Path(), "3", Ending::EndOfWork), 0);
    EXPECT_EQ(Files(dir), ended);
}

// As root in a folder a group shares, the journal takes the data files' owner, group and
// permission bits.
TEST(JournalReplayTest, TheJournalBelongsToWhomTheDataFilesBelong) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    constexpr gid_t SharedGroup = 4321;
    ASSERT_EQ(::chown(dir.Path().c_str(), 0, SharedGroup), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 02770), 0);
    for (const char* name : {"Filmovi.dat", "Clanovi.dat"}) {
        ASSERT_EQ(::chown(dir.PathOf(name).c_str(), test::OrdinaryUser, SharedGroup), 0);
        ASSERT_EQ(::chmod(dir.PathOf(name).c_str(), 0640), 0);
    }
    RunSession(dir.Path(), Commands()[5].keys, Ending::Kill);
    struct stat status {};
    ASSERT_EQ(::stat(dir.PathOf(Journal).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, test::OrdinaryUser);
    EXPECT_EQ(status.st_gid, SharedGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Kept aside (the film file edited meanwhile), it stays so.
    std::string films = dir.ReadFile("Filmovi.dat");
    films[1] = 'X';
    dir.WriteFile("Filmovi.dat", films);
    EXPECT_EQ(RunSession(dir.Path(), "3", Ending::EndOfWork), 0);
    ASSERT_EQ(::stat(dir.PathOf("videoklub-journal.not-applied.1").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, test::OrdinaryUser);
    EXPECT_EQ(status.st_gid, SharedGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace videoklub
