// What lies under the journal where it is damaged or cannot be read: an error of the system
// while the start looks at a waiting journal stops the start and leaves the journal and the
// files as they were; a damaged entry that is not a torn last one is never applied in part in
// silence; a new session's journal never takes the place of one that waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "films/film_file_format.h"
#include "members/member_file.h"
#include "shell/club_check.h"
#include "shell/club_export.h"
#include "shell/demo_club.h"
#include "shell/program.h"
#include "shell/stop_hints.h"
#include "storage/data_file_names.h"
#include "storage/fault_seam.h"
#include "storage/journal_reader.h"
#include "storage/journal_writer.h"
#include "storage/record_file.h"
#include "support/child_process.h"
#include "support/exported_file.h"
#include "support/keys_script.h"
#include "support/operator_locale.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::Keys;
using test::RunInChild;
using test::TemporaryDirectory;

constexpr const char* Journal = ".videoklub-journal";
constexpr const char* Aside = "videoklub-journal.not-applied.1";

// Killed (SIGKILL) once its keys are used up.
class KilledTerminal : public test::ScriptedTerminal {
  public:
    std::optional<Key> WaitKey() override {
        if (ScriptDone()) {
            ::raise(SIGKILL);
        }
        return ScriptedTerminal::WaitKey();
    }
};

// Three enrolments from the members menu: a journal of three command entries.
std::string Enrolments(int count) {
    std::string keys = "2";
    for (int n = 0; n < count; ++n) {
        keys += Keys("1Clan Broj " + std::to_string(n) + "<enter>" + std::to_string(50 + n) +
                     "<enter>x");
    }
    return keys;
}

void KillSession(const std::string& folder, const std::string& keys) {
    RunInChild([&] {
        KilledTerminal terminal;
        terminal.Type(keys);
        Console console(terminal);
        Club club(folder);
        ClaimDataFiles(club);
        FinishEarlierSession(club);
        RunClub(console, club);
    });
}

std::pair<std::string, std::string> Files(const TemporaryDirectory& dir) {
    return {dir.ReadFile("Filmovi.dat"), dir.ReadFile("Clanovi.dat")};
}

// The files the demo club holds after the first `count` enrolments and the end of work.
std::pair<std::string, std::string> EndedAfter(int count) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    RunInChild([&] {
        test::ScriptedTerminal terminal;
        terminal.Type(Enrolments(count) + "83");
        Console console(terminal);
        Club club(dir.Path());
        ClaimDataFiles(club);
        RunClub(console, club);
    });
    return Files(dir);
}

// The start's look at the journal with the faults installed, then the lines it wrote, in a
// file of the folder, and the stop's status and hint.
struct StartOutcome {
    int status = -1;
    std::string lines;
    std::string hint;
};

StartOutcome FinishWith(const TemporaryDirectory& dir,
                        const std::function<void(StorageFaults&)>& faults = {}) {
    const TemporaryDirectory scratch;
    const std::string out = scratch.PathOf("lines");
    StartOutcome outcome;
    outcome.status = RunInChild([&] {
                         StorageFaults seam;
                         if (faults) {
                             faults(seam);
                         }
                         InstallStorageFaults(&seam);
                         Club club(dir.Path());
                         ClaimDataFiles(club);
                         try {
                             FinishEarlierSession(club);
                         } catch (const ProgramStop& stop) {
                             std::ofstream(out) << club.notices << "\n--\n"
                                                << StopHint(stop, HintContext{});
                             throw;
                         }
                         std::ofstream(out) << club.notices;
                     }).status;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const auto cut = all.find("\n--\n");
    outcome.lines = all.substr(0, cut);
    outcome.hint = cut == std::string::npos ? "" : all.substr(cut + 4);
    return outcome;
}

// EIO, EMFILE and ENOSPC at each call the start makes to look at a waiting journal (its
// status, its opening, each of its reads, each data file's opening and reads for its
// identity): the start stops with the error's number and a hint that the journal waits,
// the journal and both files stay byte for byte, and a later start without the error
// applies it.
TEST(JournalFloorTest, AnErrorWhileTheStartLooksAtAJournalStopsItAndTheJournalWaits) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    KillSession(dir.Path(), Enrolments(3));
    const std::string journal = dir.ReadFile(Journal);
    const auto files = Files(dir);
    // How often each call comes in a start that applies the journal (on a session of its own,
    // since a journal belongs to the very files it was written on).
    std::map<StorageCall, int> calls;
    {
        TemporaryDirectory counted;
        WriteDemoClub(counted.Path());
        KillSession(counted.Path(), Enrolments(3));
        const std::string counts = counted.PathOf("calls");
        EXPECT_EQ(RunInChild([&] {
                      StorageFaults seam;
                      InstallStorageFaults(&seam);
                      Club club(counted.Path());
                      ClaimDataFiles(club);
                      FinishEarlierSession(club);
                      std::ofstream out(counts);
                      for (const StorageCall call : AllStorageCalls) {
                          out << seam.CallsSeen(call) << "\n";
                      }
                  }).status,
                  0);
        std::ifstream in(counts);
        for (const StorageCall call : AllStorageCalls) {
            in >> calls[call];
            EXPECT_GE(calls[call], 1) << CallName(call);
        }
    }
    int trials = 0;
    for (const StorageCall call : AllStorageCalls) {
        for (int occurrence = 1; occurrence <= calls[call]; ++occurrence) {
            for (const int error : {EIO, EMFILE, ENOSPC}) {
                SCOPED_TRACE(std::string(CallName(call)) + " #" + std::to_string(occurrence) +
                             ": " + std::strerror(error));
                const StartOutcome outcome = FinishWith(
                    dir, [&](StorageFaults& seam) { seam.FailCall(call, error, occurrence); });
                EXPECT_EQ(outcome.status, IoErrorNumber(error));
                EXPECT_NE(outcome.hint.find("the journal of an earlier session waits in"),
                          std::string::npos)
                    << outcome.hint;
                EXPECT_NE(outcome.hint.find(std::strerror(error)), std::string::npos);
                EXPECT_EQ(dir.ReadFile(Journal), journal);
                EXPECT_EQ(Files(dir), files);
                EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Aside)));
                ++trials;
            }
        }
    }
    EXPECT_GE(trials, 3 * 6);
    const StartOutcome clean = FinishWith(dir);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(Files(dir), EndedAfter(3));
    EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Journal)));
}

// Where each entry of a three-entry journal ends, behind its header.
std::vector<std::size_t> EntryEnds(const JournalFound& found) {
    std::vector<std::size_t> ends;
    std::size_t at = JournalHeaderSize;
    for (const JournalFound::Entry& entry : found.entries) {
        at += EntryHeadSize + entry.payload.size() + EntryTailSize;
        ends.push_back(at);
    }
    return ends;
}

// A single bit of every entry flipped in turn: the reader never takes the damage for a
// torn tail, ends the entries before the damaged one, and counts the entries from it on.
TEST(JournalFloorTest, EveryFlippedBitOfEveryEntryIsDamageNeverATornTail) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    KillSession(dir.Path(), Enrolments(3));
    const std::string journal = dir.ReadFile(Journal);
    const JournalFound whole = ReadJournal(dir.Path());
    ASSERT_EQ(whole.entries.size(), 3u);
    const std::vector<std::size_t> ends = EntryEnds(whole);
    ASSERT_EQ(ends.back(), journal.size());
    std::size_t begin = JournalHeaderSize;
    for (std::size_t entry = 0; entry < ends.size(); ++entry) {
        for (std::size_t at = begin; at < ends[entry]; ++at) {
            // Every bit of the entry's head (its length and kind) and of its checksum; one bit
            // of each payload byte, a different one from byte to byte.
            const bool frame = at < begin + EntryHeadSize || at >= ends[entry] - EntryTailSize;
            const int first = frame ? 0 : static_cast<int>(at % 8);
            for (int bit = first; bit < (frame ? 8 : first + 1); ++bit) {
                SCOPED_TRACE("entry " + std::to_string(entry + 1) + ", byte " + std::to_string(at) +
                             ", bit " + std::to_string(bit));
                std::string flipped = journal;
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                dir.WriteFile(Journal, flipped);
                const JournalFound found = ReadJournal(dir.Path());
                ASSERT_EQ(found.state, JournalFound::State::Read);
                ASSERT_EQ(found.damagedEntry, entry + 1);
                EXPECT_EQ(found.entries.size(), entry);
                EXPECT_EQ(found.entriesNotRead, ends.size() - entry);
                EXPECT_EQ(found.wholeLength, entry == 0 ? JournalHeaderSize : ends[entry - 1]);
            }
        }
        begin = ends[entry];
    }
    // Cut short anywhere inside its last entry, the journal has a torn tail and no damage.
    for (std::size_t cut = ends[1] + 1; cut < ends[2]; ++cut) {
        dir.WriteFile(Journal, journal.substr(0, cut));
        const JournalFound found = ReadJournal(dir.Path());
        EXPECT_EQ(found.damagedEntry, 0u) << cut;
        EXPECT_EQ(found.entries.size(), 2u) << cut;
    }
}

// A bit flipped in the first, the second and the third of three entries, through the whole
// start: the entries before the damage are saved, a line says how many were not applied and
// where the journal as found is kept, byte for byte; no journal is left to be applied again.
// Damaged in its first entry, nothing is applied and the journal is set aside whole.
TEST(JournalFloorTest, ADamagedEntryIsAppliedUpToTheDamageWithALineAndTheJournalKeptAside) {
    for (std::size_t entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry + 1));
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        KillSession(dir.Path(), Enrolments(3));
        const std::vector<std::size_t> ends = EntryEnds(ReadJournal(dir.Path()));
        std::string journal = dir.ReadFile(Journal);
        const std::size_t middle = (entry == 0 ? JournalHeaderSize : ends[entry - 1]) + 9;
        journal[middle] = static_cast<char>(journal[middle] ^ 0x10);
        dir.WriteFile(Journal, journal);
        const auto files = Files(dir);
        const StartOutcome outcome = FinishWith(dir);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(dir.ReadFile(Aside), journal);
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Journal)));
        if (entry == 0) {
            // Nothing before the damage: set aside whole, the files left alone.
            EXPECT_EQ(Files(dir), files);
            EXPECT_NE(outcome.lines.find("was not applied (it is damaged at its entry 1); it is "
                                         "kept as " +
                                         dir.PathOf(Aside)),
                      std::string::npos)
                << outcome.lines;
            continue;
        }
        EXPECT_EQ(Files(dir), EndedAfter(static_cast<int>(entry)));
        EXPECT_NE(outcome.lines.find("damaged at its entry " + std::to_string(entry + 1)),
                  std::string::npos)
            << outcome.lines;
        EXPECT_NE(outcome.lines.find(entry == 2 ? "the 1 entry from there on was not applied"
                                                : "the 2 entries from there on were not applied"),
                  std::string::npos)
            << outcome.lines;
    }
}

// A new session's journal never takes the name of one that waits: it is given up, and the
// waiting one stays as it was.
TEST(JournalFloorTest, ANewJournalNeverReplacesOneThatWaits) {
    TemporaryDirectory dir;
    dir.WriteFile("Clanovi.dat", "");
    dir.WriteFile(Journal, "an earlier session's journal");
    SessionJournal journal(dir.Path());
    journal.Begin(FileIdentity{1, 2, 3, 4, 5}, FileIdentity{6, 7, 8, 9, 10});
    EXPECT_TRUE(journal.Failed());
    EXPECT_EQ(journal.FailureError(), EEXIST);
    EXPECT_EQ(dir.ReadFile(Journal), "an earlier session's journal");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{Journal, "Clanovi.dat"}));
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// A start whose save of the recovered work is refused (here by a file size limit, as a full
// disk or a read-only file system would refuse it): the main menu comes with the work in the
// club, the journal stays and takes the session's own commands, and key 3 saves both once
// the limit is gone; killed instead, the next start saves everything the journal holds.
TEST(JournalFloorTest, ARefusedSaveOfTheRecoveredWorkStillShowsTheMenuWithTheWork) {
    for (const bool killedAgain : {false, true}) {
        SCOPED_TRACE(killedAgain ? "killed again" : "key 3");
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        KillSession(dir.Path(), Enrolments(3));
        const auto files = Files(dir);
        const TemporaryDirectory scratch;
        const std::string lines = scratch.PathOf("lines");
        // The fourth enrolment, from the main menu, then back to it.
        const std::string more = Keys("21Clan Broj 3<enter>53<enter>x8");
        const auto outcome = RunInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit small{1, limit.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
            Club club(dir.Path());
            ClaimDataFiles(club);
            FinishEarlierSession(club);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::ofstream(lines) << club.notices;
            // Nothing was written, the journal waits, and the club holds the work.
            if (Files(dir) != files || !club.recoveredUnsaved ||
                !std::filesystem::exists(dir.PathOf(Journal))) {
                ::_exit(20);
            }
            std::unique_ptr<test::ScriptedTerminal> terminal;
            if (killedAgain) {
                terminal = std::make_unique<KilledTerminal>();
                terminal->Type(more);
            } else {
                terminal = std::make_unique<test::ScriptedTerminal>();
                terminal->Type(more + "3");
            }
            Console console(*terminal);
            RunClub(console, club);
        });
        std::ifstream in(lines);
        std::stringstream said;
        said << in.rdbuf();
        EXPECT_NE(said.str().find("the work of an earlier session (3 finished commands) could "
                                  "not be saved at this start (Runtime error 101"),
                  std::string::npos)
            << said.str();
        EXPECT_NE(said.str().find("key 3 saves it"), std::string::npos);
        if (killedAgain) {
            EXPECT_EQ(outcome.status, -1);
            EXPECT_EQ(Files(dir), files);
            EXPECT_EQ(FinishWith(dir).status, 0);
        } else {
            EXPECT_EQ(outcome.status, 0);
        }
        EXPECT_EQ(Files(dir), EndedAfter(4));
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf(Journal)));
    }
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// What the next start, the export and the check make of a data file a cut save left.
enum class Found { Old, New, Refused };

const char* FoundName(Found found) {
    return found == Found::Old ? "old" : found == Found::New ? "new" : "refused";
}

using test::Export;
using test::Exported;

// The end of work of a changed film and three enrolments in a data folder that takes no new
// file (read-only, its files writable: no journal can be made, both files are written in
// place), stopped before each of its steps and after bytes of either file, killed or cut by a
// power failure. Neither file is ever taken for whole when it is not: each is as it was, as the
// save meant it, or one that ends inside a record, which the next start refuses (100, with the
// hint that it is cut short), and so do the export of that file and the check, with the
// start's report line and "it ends inside a record"; whole files export as they are.
TEST(JournalFloorTest, ASaveInPlaceWithoutAJournalCutAnywhereIsNeverTakenForWhole) {
    const std::string keys = Keys("162<enter>xn-9<enter>novi naslov<enter>Neko<enter>t<enter>y") +
                             "7" + Enrolments(3) + "83";
    TemporaryDirectory probe;
    WriteDemoClub(probe.Path());
    const auto before = Files(probe);
    test::GiveToOrdinaryUser(probe.Path());
    const auto session = [&](const TemporaryDirectory& dir, StorageFaults& faults,
                             const std::string& stepsFile) {
        test::GiveToOrdinaryUser(dir.Path());
        EXPECT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
        const auto outcome = test::RunAsOrdinaryUser([&] {
            InstallStorageFaults(&faults);
            test::ScriptedTerminal terminal;
            terminal.Type(keys);
            Console console(terminal);
            Club club(dir.Path());
            ClaimDataFiles(club);
            RunClub(console, club);
            if (!stepsFile.empty()) {
                std::ofstream out(stepsFile);
                for (const StorageStep step : faults.StepsSeen()) {
                    out << static_cast<int>(step) << "\n";
                }
            }
        });
        EXPECT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        return outcome.status;
    };
    const TemporaryDirectory scratch;
    test::GiveToOrdinaryUser(scratch.Path());
    {
        StorageFaults faults;
        ASSERT_EQ(session(probe, faults, scratch.PathOf("steps")), 0);
    }
    const auto written = Files(probe);
    ASSERT_NE(written.first, before.first);
    ASSERT_NE(written.second, before.second);
    // The CSV of each file as it was and as the save meant it.
    TemporaryDirectory oldClub;
    WriteDemoClub(oldClub.Path());
    const std::pair<std::string, std::string> oldCsv = {Export(oldClub.Path(), true).csv,
                                                        Export(oldClub.Path(), false).csv};
    const std::pair<std::string, std::string> newCsv = {Export(probe.Path(), true).csv,
                                                        Export(probe.Path(), false).csv};
    std::vector<StorageStep> steps;
    {
        std::ifstream in(scratch.PathOf("steps"));
        for (int step = 0; in >> step;) {
            steps.push_back(static_cast<StorageStep>(step));
        }
    }
    ASSERT_EQ(std::count(steps.begin(), steps.end(), StorageStep::OpenInPlace), 2);
    struct Row {
        std::string what;
        std::function<void(StorageFaults&)> arm;
    };
    std::vector<Row> rows;
    std::map<StorageStep, int> seen;
    for (const StorageStep step : steps) {
        const int occurrence = ++seen[step];
        rows.push_back({"before " + std::string(StepName(step)) + " " + std::to_string(occurrence),
                        [=](StorageFaults& faults) { faults.StopBefore(step, occurrence); }});
    }
    for (std::uint64_t byte = 1; byte < written.first.size(); byte += 5 * FilmRecordSize + 99) {
        rows.push_back({"films after byte " + std::to_string(byte),
                        [=](StorageFaults& faults) { faults.StopAfterByte(FilmFileId, byte); }});
    }
    for (std::uint64_t byte = 1; byte < written.second.size(); byte += MemberRecordSize / 2) {
        rows.push_back({"members after byte " + std::to_string(byte),
                        [=](StorageFaults& faults) { faults.StopAfterByte(MemberFileId, byte); }});
    }
    std::map<Found, int> filmsFound;
    std::map<Found, int> membersFound;
    for (const Row& row : rows) {
        for (const auto ending : {StorageFaults::Ending::Kill, StorageFaults::Ending::PowerCut}) {
            SCOPED_TRACE(
                std::string(ending == StorageFaults::Ending::Kill ? "killed " : "power cut ") +
                row.what);
            TemporaryDirectory dir;
            WriteDemoClub(dir.Path());
            StorageFaults faults;
            row.arm(faults);
            faults.EndWith(ending);
            ASSERT_EQ(session(dir, faults, ""), StorageFaults::StoppedStatus);
            const auto now = Files(dir);
            // A file of whole records is the old one or the new one, never a mixture of both.
            const auto judge = [](const std::string& bytes, const std::string& old,
                                  const std::string& meant, std::size_t recordSize) {
                if (bytes.size() % recordSize != 0) {
                    return Found::Refused;
                }
                EXPECT_TRUE(bytes == old || bytes == meant) << bytes.size() << " bytes";
                return bytes == old ? Found::Old : Found::New;
            };
            const Found films = judge(now.first, before.first, written.first, FilmRecordSize);
            const Found members =
                judge(now.second, before.second, written.second, MemberRecordSize);
            SCOPED_TRACE(std::string("films ") + FoundName(films) + ", members " +
                         FoundName(members));
            ++filmsFound[films];
            ++membersFound[members];

            // The export of each file on its own.
            const struct {
                const char* name;
                bool films;
                Found found;
                const std::string& oldCsv;
                const std::string& newCsv;
            } exports[] = {{"Filmovi.dat", true, films, oldCsv.first, newCsv.first},
                           {"Clanovi.dat", false, members, oldCsv.second, newCsv.second}};
            for (const auto& e : exports) {
                const Exported exported = Export(dir.Path(), e.films);
                if (e.found == Found::Refused) {
                    EXPECT_EQ(exported.status, ShortReadError) << exported.error;
                    EXPECT_EQ(exported.csv, "");
                    EXPECT_NE(
                        exported.error.find(std::string(e.name) + ": it ends inside a record"),
                        std::string::npos)
                        << exported.error;
                } else {
                    EXPECT_EQ(exported.status, 0) << exported.error;
                    EXPECT_EQ(exported.csv, e.found == Found::Old ? e.oldCsv : e.newCsv);
                }
            }
            // The check refuses the first cut file it reads, films before members; whole files
            // are checked (new films beside old members may well have findings).
            std::ostringstream out;
            std::ostringstream error;
            const int checked = CheckClub(dir.Path(), out, error);
            const char* refusedName = films == Found::Refused     ? "Filmovi.dat"
                                      : members == Found::Refused ? "Clanovi.dat"
                                                                  : nullptr;
            if (refusedName != nullptr) {
                EXPECT_EQ(checked, ShortReadError) << error.str();
                EXPECT_EQ(out.str(), "");
                EXPECT_NE(error.str().find(std::string(refusedName) + ": it ends inside a record"),
                          std::string::npos)
                    << error.str();
            } else {
                EXPECT_TRUE(checked == 0 || checked == CheckFindingsStatus) << error.str();
            }

            // The next start, as the program makes it.
            const std::string hintFile = scratch.PathOf("hint");
            std::filesystem::remove(hintFile);
            const int status = test::RunAsOrdinaryUser([&] {
                                   Club club(dir.Path());
                                   try {
                                       ClaimDataFiles(club);
                                       FinishEarlierSession(club);
                                       StartUp(club);
                                   } catch (const ProgramStop& stop) {
                                       std::ofstream(hintFile) << StopHint(stop, HintContext{});
                                       throw;
                                   }
                               }).status;
            if (refusedName != nullptr) {
                ASSERT_EQ(status, ShortReadError);
                const std::string hint = scratch.ReadFile("hint");
                EXPECT_NE(hint.find(std::string(refusedName) + " in " + dir.Path()),
                          std::string::npos)
                    << hint;
                EXPECT_NE(hint.find("is cut short: it ends inside record"), std::string::npos)
                    << hint;
            } else {
                ASSERT_EQ(status, 0);
            }
            EXPECT_EQ(Files(dir), now);
        }
    }
    // Each of the three outcomes comes for each file.
    for (const Found found : {Found::Old, Found::New, Found::Refused}) {
        EXPECT_GT(filmsFound[found], 0) << "films " << FoundName(found);
        EXPECT_GT(membersFound[found], 0) << "members " << FoundName(found);
    }
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// In a data folder that takes no new file, the start says before the terminal is taken that
// the session keeps no journal, and the end says it again.
TEST(JournalFloorTest, ASessionThatCanKeepNoJournalIsToldSoAtOnceAndAtTheEnd) {
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    test::GiveToOrdinaryUser(dir.Path());
    const TemporaryDirectory scratch;
    test::GiveToOrdinaryUser(scratch.Path());
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const auto outcome = test::RunAsOrdinaryUser([&] {
        Club club(dir.Path());
        ClaimDataFiles(club);
        FinishEarlierSession(club);
        BeginSessionJournal(club);
        std::ofstream(scratch.PathOf("at once")) << club.notices;
        test::ScriptedTerminal terminal;
        terminal.Type(Enrolments(1) + "83");
        Console console(terminal);
        RunClub(console, club);
        std::ofstream(scratch.PathOf("at the end")) << AfterLines(club, nullptr);
    });
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(scratch.ReadFile("at once").find("this session keeps no journal"), std::string::npos)
        << scratch.ReadFile("at once");
    EXPECT_NE(scratch.ReadFile("at the end").find("the session ran without a journal"),
              std::string::npos)
        << scratch.ReadFile("at the end");
    EXPECT_EQ(Files(dir), EndedAfter(1));
}

}  // namespace
}  // namespace videoklub

namespace videoklub {
namespace {

// The floor's lines in a Serbian locale: a damaged journal's reason and its notice, the counts
// of entries in Serbian's forms, and the refused save of the recovered work with its line after
// a stop.
TEST(JournalFloorTest, InSerbianTheFloorsLinesSpeakSerbian) {
    const test::OperatorLocale serbian("sr_RS.UTF-8");
    ASSERT_TRUE(serbian.Available());
    const struct {
        std::size_t entry;
        std::string said;
    } damaged[] = {
        {0, "(ostecen je u unosu 1); cuva se kao "},
        {1,
         "dnevnik ranije sesije ostecen je u unosu 2: 1 unos pre njega sacuvan je, a 2 unosa "
         "od njega nadalje nisu primenjena; cuva se kao "},
        {2,
         "dnevnik ranije sesije ostecen je u unosu 3: 2 unosa pre njega sacuvana su, a 1 unos "
         "od njega nadalje nije primenjen; cuva se kao "},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE("entry " + std::to_string(c.entry + 1));
        TemporaryDirectory dir;
        WriteDemoClub(dir.Path());
        KillSession(dir.Path(), Enrolments(3));
        const std::vector<std::size_t> ends = EntryEnds(ReadJournal(dir.Path()));
        std::string journal = dir.ReadFile(Journal);
        const std::size_t middle = (c.entry == 0 ? JournalHeaderSize : ends[c.entry - 1]) + 9;
        journal[middle] = static_cast<char>(journal[middle] ^ 0x10);
        dir.WriteFile(Journal, journal);
        const StartOutcome outcome = FinishWith(dir);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_NE(outcome.lines.find(c.said + dir.PathOf(Aside)), std::string::npos)
            << outcome.lines;
    }
    SCOPED_TRACE("the recovered work's save refused");
    TemporaryDirectory dir;
    WriteDemoClub(dir.Path());
    KillSession(dir.Path(), Enrolments(3));
    const TemporaryDirectory scratch;
    const std::string lines = scratch.PathOf("lines");
    EXPECT_EQ(RunInChild([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{};
                  ::getrlimit(RLIMIT_FSIZE, &limit);
                  const rlimit small{1, limit.rlim_max};
                  ::setrlimit(RLIMIT_FSIZE, &small);
                  Club club(dir.Path());
                  ClaimDataFiles(club);
                  FinishEarlierSession(club);
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  // The lines after a stop that ends the session before its end of work.
                  const ProgramStop stop;
                  std::ofstream(lines) << AfterLines(club, &stop);
              }).status,
              0);
    const std::string journal = dir.PathOf(Journal);
    std::ifstream in(lines);
    std::stringstream read;
    read << in.rdbuf();
    // A file system that holds even the room behind a file's end to the file size limit (one
    // in memory does) also refused the resumed journal its room, and the lines say so, in
    // Serbian too; that line is looked at apart.
    std::string said = read.str();
    const std::string roomLine = "videoklub: dnevnik sesije " + journal +
                                 " nije mogao unapred da zauzme mesto za posao sesije "
                                 "(Datoteka je prevelika), pa je disk koji se napunio mogao "
                                 "da je zaustavi\n";
    if (const std::size_t at = said.find(roomLine); at != std::string::npos) {
        said.erase(at, roomLine.size());
    }
    EXPECT_EQ(said,
              "videoklub: posao ranije sesije (3 zavrsene komande) nije mogao da se sacuva pri "
              "ovom pokretanju (Runtime error 101 at 0001:0020.): nalazi se u "
              "ovoj sesiji, i cuva ga njen dnevnik " +
                  journal +
                  "; taster 3 ga cuva cim na disku bude mesta ili se poveca ogranicenje velicine "
                  "datoteke\nvideoklub: posao ranije sesije koji ovo pokretanje nije moglo da "
                  "sacuva i dalje se cuva u dnevniku " +
                  journal + ", i sledece pokretanje ga cuva\n");
}

}  // namespace
}  // namespace videoklub
