// The crash table: a session (its journal's creation, an entry for each command, its end of
// work) and the start that finishes a session left behind (the replay and its save), with the
// data files replaced or written in place, each stopped before every step it takes and in the
// middle of every file it writes, as a kill and as a power cut (what was not flushed dropped).
// Each row says what the next start found (each data file as loaded, already saved or written
// in part, and the journal) and asserts the files that start left: both whole and in step,
// holding the session's work (all of it once the end of work has begun; after a power cut
// before it, every command whose entry was flushed; after a kill, every command whose entry was
// written), applied once, with nothing of the save or the journal left beside them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "console/console.h"
#include "shell/demo_club.h"
#include "shell/program.h"
#include "storage/data_file_names.h"
#include "storage/fault_seam.h"
#include "storage/journal_format.h"
#include "storage/journal_reader.h"
#include "support/child_process.h"
#include "support/console_frame.h"
#include "support/keys_script.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::Keys;
using test::RunInChild;
using test::TemporaryDirectory;
using Files = std::pair<std::string, std::string>;
using Ending = StorageFaults::Ending;

constexpr const char* Journal = ".videoklub-journal";

// Ends the session with a SIGKILL once its keys are used up, when asked to.
class KillingTerminal : public test::ScriptedTerminal {
  public:
    explicit KillingTerminal(bool kill) : kill_(kill) {}
    std::optional<Key> WaitKey() override {
        if (kill_ && ScriptDone()) {
            ::raise(SIGKILL);
        }
        return ScriptedTerminal::WaitKey();
    }

  private:
    bool kill_;
};

Files FilesOf(const TemporaryDirectory& dir) {
    return {dir.ReadFile(std::string(FilmFileName)), dir.ReadFile(std::string(MemberFileName))};
}

// The whole program on the folder, as main runs it: the claim, an earlier session finished,
// the work; `killed` ends it by a SIGKILL once the keys are used up. Returns the exit status.
int RunSession(const std::string& folder, const std::string& keys, bool killed = false) {
    return RunInChild([&] {
               KillingTerminal terminal(killed);
               terminal.Type(keys);
               Console console(terminal);
               test::RunProgramOn(console, folder);
           })
        .status;
}

// Two commands, each followed by the way back to the main menu: a film changed (slot 1), a
// member enrolled.
const std::vector<std::string>& CommandKeys() {
    static const std::vector<std::string> keys = {
        Keys("162<enter>x") + Keys("n-9<enter>novi naslov<enter>Neko<enter>t<enter>y") + "7",
        Keys("21Novi Clan<enter>55<enter>x") + "8",
    };
    return keys;
}

std::string FirstCommands(std::size_t count) {
    std::string keys;
    for (std::size_t k = 0; k < count; ++k) {
        keys += CommandKeys()[k];
    }
    return keys;
}

// Which data files have a second name (so the save writes them in place).
struct SecondNames {
    bool films;
    bool members;
};

void PrepareClub(const TemporaryDirectory& dir, SecondNames second) {
    ASSERT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    for (const auto& [name, linked] :
         {std::pair{FilmFileName, second.films}, std::pair{MemberFileName, second.members}}) {
        if (linked) {
            const std::string entry(name);
            ASSERT_EQ(::link(dir.PathOf(entry).c_str(), dir.PathOf(entry + ".second").c_str()), 0);
        }
    }
}

// A load and a save turn the member list round, so the files a club leaves depend on how many
// saves it has been through: the first `commands` commands ended by the end of work and one
// more start (two saves), or the untouched club after one start (one save).
Files Reference(SecondNames second, std::size_t commands, int saves) {
    TemporaryDirectory dir;
    PrepareClub(dir, second);
    EXPECT_EQ(RunSession(dir.Path(), FirstCommands(commands) + "3"), 0);
    if (saves == 2) {
        EXPECT_EQ(RunSession(dir.Path(), "3"), 0);
    }
    return FilesOf(dir);
}

// The entries of the folder but the day's backups (and what the seam itself keeps of a file
// while its folder is not flushed, which a kill leaves behind).
std::vector<std::string> EntriesLeft(const TemporaryDirectory& dir) {
    std::vector<std::string> entries;
    for (const std::string& entry : dir.Entries()) {
        if (entry != "Kopije" && !entry.starts_with(".seam-kept-")) {
            entries.push_back(entry);
        }
    }
    return entries;
}

void RemoveSeamLeftovers(const TemporaryDirectory& dir) {
    for (const std::string& entry : dir.Entries()) {
        if (entry.starts_with(".seam-kept-")) {
            std::filesystem::remove(dir.PathOf(entry));
        }
    }
}

// What a start finds: each data file as the session loaded it, as its save writes it, or
// neither (a file written in place cut short), and the journal.
std::string FileFound(const std::string& now, const std::string& loaded, const std::string& saved) {
    if (now == loaded) {
        return "as loaded";
    }
    return now == saved ? "already saved" : "written in part";
}

std::string JournalFoundText(const TemporaryDirectory& dir) {
    if (!std::filesystem::exists(dir.PathOf(Journal))) {
        return "no journal";
    }
    const JournalFound found = ReadJournal(dir.Path());
    if (found.state != JournalFound::State::Read) {
        return "an unusable journal";
    }
    int commands = 0;
    bool end = false;
    for (const JournalFound::Entry& entry : found.entries) {
        commands += entry.kind == JournalEntryKind::Command ? 1 : 0;
        end = end || entry.kind == JournalEntryKind::EndOfWork;
    }
    return "a journal of " + std::to_string(commands) + " commands" +
           (end ? " and the end of work" : "");
}

// The run a case stops: the session of both commands and the end of work, or the start after
// that session was killed, which finishes it.
enum class Phase { Session, Replay };

struct Case {
    const char* name;
    SecondNames second;
    Phase phase;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// A run of the phase on the folder with the faults installed; the steps it took are written to
// the folder's "steps" file, and the bytes the journal held at the flush of its header and of
// each entry to "entries".
test::ChildOutcome RunPhase(const TemporaryDirectory& dir, Phase phase, StorageFaults& faults,
                            bool countEntries = true) {
    return RunInChild([&] {
        std::vector<std::uint64_t> entryEnds;
        if (countEntries) {
            faults.Before(StorageStep::FlushJournalHeader,
                          [&] { entryEnds.push_back(faults.BytesWritten(JournalFileId)); });
            faults.Before(StorageStep::FlushJournalEntry,
                          [&] { entryEnds.push_back(faults.BytesWritten(JournalFileId)); });
        }
        InstallStorageFaults(&faults);
        Club club(dir.Path());
        ClaimDataFiles(club);
        FinishEarlierSession(club);
        if (phase == Phase::Session) {
            KillingTerminal terminal(false);
            terminal.Type(FirstCommands(CommandKeys().size()) + "3");
            Console console(terminal);
            RunClub(console, club);
        }
        InstallStorageFaults(nullptr);
        std::string seen;
        for (const StorageStep step : faults.StepsSeen()) {
            seen.push_back(static_cast<char>(step));
        }
        dir.WriteFile("steps", seen);
        std::string ends;
        for (const std::uint64_t end : entryEnds) {
            ends += std::to_string(end) + "\n";
        }
        dir.WriteFile("entries", ends);
    });
}

void PreparePhase(const TemporaryDirectory& dir, const Case& c) {
    PrepareClub(dir, c.second);
    if (c.phase == Phase::Replay) {
        RunSession(dir.Path(), FirstCommands(CommandKeys().size()), true);
        ASSERT_EQ(ReadJournal(dir.Path()).entries.size(), CommandKeys().size());
    }
}

struct Row {
    std::string what;
    std::function<void(StorageFaults&)> arm;
    // How many commands stand in the journal when the stop comes as a kill and as a power cut
    // (for a stop before the end of work); -1 from the end of work on: the whole session.
    int killKeeps;
    int cutKeeps;
};

struct Reached {
    std::map<std::string, std::set<std::string>> statesByEnding;
};

void RunCase(const Case& c, Reached& reached) {
    SCOPED_TRACE(c.name);
    const std::size_t commands = CommandKeys().size();
    // The run left to finish: its steps, the journal's entries, the files as the run found them
    // and as its save wrote them.
    std::string steps;
    std::vector<std::uint64_t> entryEnds;
    Files loaded;
    Files saved;
    std::map<StorageFileId, std::uint64_t> written;
    {
        TemporaryDirectory dir;
        PreparePhase(dir, c);
        loaded = FilesOf(dir);
        StorageFaults faults;
        ASSERT_EQ(RunPhase(dir, c.phase, faults).status, 0);
        steps = dir.ReadFile("steps");
        std::istringstream ends(dir.ReadFile("entries"));
        for (std::uint64_t end = 0; ends >> end;) {
            entryEnds.push_back(end);
        }
        saved = FilesOf(dir);
        // The bytes each file took, from a run of its own (the counts stay in the child).
        for (const StorageFileId id : {FilmFileId, MemberFileId}) {
            written[id] = (id == FilmFileId ? saved.first : saved.second).size();
        }
    }
    ASSERT_NE(saved, loaded);
    const std::size_t endOfWork = steps.find(static_cast<char>(StorageStep::BeginSave));
    ASSERT_NE(endOfWork, std::string::npos);
    // Before the end of work: the journal's creation and an entry for each command.
    const auto entriesBefore = [&](std::size_t at) {
        return static_cast<int>(std::count(steps.begin(),
                                           steps.begin() + static_cast<std::ptrdiff_t>(at),
                                           static_cast<char>(StorageStep::FlushJournalEntry)));
    };
    if (c.phase == Phase::Session) {
        ASSERT_EQ(entriesBefore(endOfWork), static_cast<int>(commands));
    }
    std::vector<Row> rows;
    for (std::size_t at = 0; at < steps.size(); ++at) {
        const auto step = static_cast<StorageStep>(steps[at]);
        const int occurrence = static_cast<int>(std::count(
            steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at) + 1, steps[at]));
        // A kill before an entry's flush keeps the entry, written already; a power cut drops it.
        const bool entry = step == StorageStep::FlushJournalEntry;
        const bool whole = at >= endOfWork;
        rows.push_back({"before " + std::string(StepName(step)) + " " + std::to_string(occurrence),
                        [=](StorageFaults& faults) { faults.StopBefore(step, occurrence); },
                        whole ? -1 : entriesBefore(at) + (entry ? 1 : 0),
                        whole ? -1 : entriesBefore(at)});
    }
    // Torn writes: inside each data file the run writes (its first changed byte, when written in
    // place, its middle and its last byte), and inside each journal entry.
    const auto firstChange = [](const std::string& old, const std::string& now) {
        return static_cast<std::uint64_t>(
            std::mismatch(old.begin(), old.end(), now.begin(), now.end()).first - old.begin());
    };
    for (const auto& [id, inPlace, change] :
         {std::tuple{FilmFileId, c.second.films, firstChange(loaded.first, saved.first)},
          std::tuple{MemberFileId, c.second.members, firstChange(loaded.second, saved.second)}}) {
        std::set<std::uint64_t> bytes = {written[id] / 2, written[id] - 1};
        bytes.insert(inPlace ? change + 1 : 1);
        for (const std::uint64_t byte : bytes) {
            rows.push_back(
                {"file " + std::to_string(id) + " torn after byte " + std::to_string(byte),
                 [id = id, byte](StorageFaults& faults) { faults.StopAfterByte(id, byte); }, -1,
                 -1});
        }
    }
    // The journal's bytes: in the middle of its header (made by the session; the replay goes
    // on with the journal it found), then of each entry.
    const std::size_t commandEntries =
        c.phase == Phase::Session ? static_cast<std::size_t>(entriesBefore(endOfWork)) : 0;
    ASSERT_FALSE(entryEnds.empty());
    entryEnds.insert(entryEnds.begin(), 0);
    for (std::size_t k = 1; k < entryEnds.size(); ++k) {
        const std::uint64_t byte = (entryEnds[k - 1] + entryEnds[k]) / 2;
        // The entry torn is lost (the header: the whole journal); the session's commands before
        // it stand.
        const std::size_t entry = c.phase == Phase::Session ? k - 1 : k;
        const int keeps = c.phase == Phase::Session && entry <= commandEntries
                              ? static_cast<int>(entry == 0 ? 0 : entry - 1)
                              : -1;
        rows.push_back(
            {"journal torn after byte " + std::to_string(byte) +
                 (entry == 0 ? std::string(" (its header)")
                             : " (entry " + std::to_string(entry) + ")"),
             [byte](StorageFaults& faults) { faults.StopAfterByte(JournalFileId, byte); }, keeps,
             keeps});
    }

    // The files the next start must leave.
    const Files whole = Reference(c.second, commands, 2);
    std::map<std::pair<int, int>, Files> part;
    // A journal of no command holds nothing to finish: the next start's own end of work is the
    // one save, whether it found such a journal or none.
    const auto expected = [&](int keeps) {
        if (keeps < 0) {
            return whole;
        }
        const int saves = keeps == 0 ? 1 : 2;
        auto found = part.find({keeps, saves});
        if (found == part.end()) {
            found = part.emplace(std::pair{keeps, saves},
                                 Reference(c.second, static_cast<std::size_t>(keeps), saves))
                        .first;
        }
        return found->second;
    };
    std::vector<std::string> dataEntries = {"Clanovi.dat", "Filmovi.dat"};
    if (c.second.members) {
        dataEntries.emplace_back("Clanovi.dat.second");
    }
    if (c.second.films) {
        dataEntries.emplace_back("Filmovi.dat.second");
    }
    std::sort(dataEntries.begin(), dataEntries.end());

    for (const Row& row : rows) {
        for (const Ending ending : {Ending::Kill, Ending::PowerCut}) {
            const char* endingName = ending == Ending::Kill ? "kill" : "power cut";
            SCOPED_TRACE(std::string(endingName) + " " + row.what);
            TemporaryDirectory dir;
            PreparePhase(dir, c);
            StorageFaults faults;
            row.arm(faults);
            faults.EndWith(ending);
            ASSERT_EQ(RunPhase(dir, c.phase, faults).status, StorageFaults::StoppedStatus);
            RemoveSeamLeftovers(dir);
            const Files now = FilesOf(dir);
            const std::string journal = JournalFoundText(dir);
            const std::string found =
                "films " + FileFound(now.first, loaded.first, saved.first) + ", members " +
                FileFound(now.second, loaded.second, saved.second) + ", " + journal;
            // A file written in part is only ever one written in place.
            if (!c.second.films) {
                EXPECT_NE(FileFound(now.first, loaded.first, saved.first), "written in part");
            }
            if (!c.second.members) {
                EXPECT_NE(FileFound(now.second, loaded.second, saved.second), "written in part");
            }
            reached.statesByEnding[endingName].insert(found);
            // The row and its state in the test's output, flushed before the next child is forked.
            std::cout << "  " << c.name << " | " << endingName << " " << row.what << " | " << found
                      << std::endl;
            const int keeps = ending == Ending::Kill ? row.killKeeps : row.cutKeeps;
            const bool journalFound = journal != "no journal";
            if (keeps > 0) {
                EXPECT_TRUE(journalFound);
            }
            EXPECT_EQ(RunSession(dir.Path(), "3"), 0);
            EXPECT_TRUE(FilesOf(dir) == expected(keeps))
                << "found " << found << "; expected the work of "
                << (keeps < 0 ? "the whole session" : std::to_string(keeps) + " commands");
            EXPECT_EQ(EntriesLeft(dir), dataEntries);
            if (c.second.films) {
                EXPECT_TRUE(dir.ReadFile("Filmovi.dat.second") ==
                            dir.ReadFile(std::string(FilmFileName)));
            }
            if (c.second.members) {
                EXPECT_TRUE(dir.ReadFile("Clanovi.dat.second") ==
                            dir.ReadFile(std::string(MemberFileName)));
            }
        }
    }
}

class CrashTableTest : public ::testing::TestWithParam<Case> {};

// Every state of the recovery of a save in place comes in the table: with the end of work in
// the journal, both files saved, a file written in part (the film file, and the member file
// beside the film file saved); and, after a kill, both files as loaded and the film file saved
// beside the member file as loaded. A power cut drops a file's unflushed writes whole, but the
// save marks each file as not whole (one byte longer than its records, flushed) before its
// first write over it, so a file the save had begun on is found written in part, never as
// loaded.
TEST_P(CrashTableTest, EveryStopIsFinishedByTheNextStart) {
    const Case& c = GetParam();
    Reached reached;
    RunCase(c, reached);
    if (!(c.second.films && c.second.members)) {
        return;
    }
    const std::string end = ", a journal of 2 commands and the end of work";
    for (const char* ending : {"kill", "power cut"}) {
        SCOPED_TRACE(ending);
        std::vector<std::string> states = {"films already saved, members already saved" + end,
                                           "films written in part, members as loaded" + end,
                                           "films already saved, members written in part" + end};
        if (std::string(ending) == "kill") {
            states.push_back("films as loaded, members as loaded" + end);
            states.push_back("films already saved, members as loaded" + end);
        }
        for (const std::string& state : states) {
            EXPECT_TRUE(reached.statesByEnding[ending].contains(state)) << state;
        }
    }
}

// The test's name of a case: its words run together ("SessionBothFilesReplaced").
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    bool upper = true;
    for (const char c : std::string_view(info.param.name)) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                 : c);
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    SessionsAndReplays, CrashTableTest,
    ::testing::Values(
        Case{"session, both files replaced", {false, false}, Phase::Session},
        Case{"session, both files written in place", {true, true}, Phase::Session},
        Case{"session, films replaced, members in place", {false, true}, Phase::Session},
        Case{"replay, both files replaced", {false, false}, Phase::Replay},
        Case{"replay, both files written in place", {true, true}, Phase::Replay}),
    CaseName);

// The end of work's promise holds once it has ended: a power cut right after it (the farewell
// line written) leaves the files it saved, with a journal and without one (a folder stands where
// the journal would be made, so the session runs without it).
TEST(CrashEdgesTest, APowerCutAfterTheEndOfWorkKeepsItsSave) {
    for (const bool withJournal : {true, false}) {
        SCOPED_TRACE(withJournal ? "with a journal" : "without a journal");
        const auto session = [&](const TemporaryDirectory& dir, bool cut) {
            PrepareClub(dir, {false, false});
            if (!withJournal) {
                ASSERT_EQ(::mkdir(dir.PathOf(std::string(Journal) + ".new").c_str(), 0755), 0);
            }
            const test::ChildOutcome outcome = RunInChild([&] {
                StorageFaults faults;
                InstallStorageFaults(&faults);
                KillingTerminal terminal(false);
                terminal.Type(FirstCommands(CommandKeys().size()) + "3");
                Console console(terminal);
                test::RunProgramOn(console, dir.Path());
                if (cut) {
                    faults.CutPower();
                }
            });
            EXPECT_EQ(outcome.status, 0);
            std::filesystem::remove(dir.PathOf(std::string(Journal) + ".new"));
            RemoveSeamLeftovers(dir);
        };
        TemporaryDirectory uncut;
        session(uncut, false);
        TemporaryDirectory dir;
        session(dir, true);
        EXPECT_TRUE(FilesOf(dir) == FilesOf(uncut));
        EXPECT_EQ(EntriesLeft(dir), (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    }
}

// A data file changed in place by another hand after the end of work began to replace it (its
// end of work in the journal, no contents of it there) is never taken for a file that save was
// writing in place: the journal is kept aside and the files are left as they are.
TEST(CrashEdgesTest, AFileChangedInPlaceMeanwhileIsNeverTakenForOneWrittenInPart) {
    TemporaryDirectory dir;
    PrepareClub(dir, {false, false});
    StorageFaults faults;
    faults.StopBefore(StorageStep::ReplaceOldFile, 1);
    ASSERT_EQ(RunPhase(dir, Phase::Session, faults).status, StorageFaults::StoppedStatus);
    RemoveSeamLeftovers(dir);
    ASSERT_NE(JournalFoundText(dir).find("and the end of work"), std::string::npos);
    std::string films = dir.ReadFile(std::string(FilmFileName));
    films[1] = static_cast<char>(films[1] ^ 0x20);
    {
        std::ofstream edit(dir.PathOf(std::string(FilmFileName)),
                           std::ios::in | std::ios::out | std::ios::binary);
        edit.seekp(1);
        edit.put(films[1]);
    }
    const Files edited = FilesOf(dir);
    const test::ChildOutcome outcome = RunInChild([&] {
        Club club(dir.Path());
        ClaimDataFiles(club);
        FinishEarlierSession(club);
        ::_exit(club.notices.find("not applied") != std::string::npos ? 0 : 3);
    });
    EXPECT_EQ(outcome.status, 0) << "no notice that the journal was not applied";
    EXPECT_TRUE(FilesOf(dir) == edited);
    EXPECT_TRUE(std::filesystem::exists(dir.PathOf("videoklub-journal.not-applied.1")));
}

// The seam tells the truth: a real SIGKILL, sent by the process to itself at a step where the
// seam stops a kill row, leaves the same files and the same journal as the seam's stop, and the
// next start leaves the same files after both.
TEST(CrashTableProofTest, ARealKillAtAStepLeavesWhatTheSeamsStopLeaves) {
    const struct {
        StorageStep step;
        int occurrence;
        SecondNames second;
    } kills[] = {
        {StorageStep::FlushJournalEntry, 2, {false, false}},
        {StorageStep::ReplaceOldFile, 2, {false, false}},
        {StorageStep::CutToLength, 1, {true, true}},
        {StorageStep::FlushInPlace, 2, {true, true}},
        {StorageStep::RemoveJournal, 1, {true, true}},
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(std::string(StepName(kill.step)) + " " + std::to_string(kill.occurrence));
        const Case c{"", kill.second, Phase::Session};
        // What each leaves: the data files and the journal's bytes, then the files after the
        // next start.
        const auto leftBy = [&](bool realKill) {
            TemporaryDirectory dir;
            PreparePhase(dir, c);
            StorageFaults faults;
            int seen = 0;
            if (realKill) {
                faults.Before(kill.step, [&] {
                    if (++seen == kill.occurrence) {
                        ::raise(SIGKILL);
                    }
                });
            } else {
                faults.StopBefore(kill.step, kill.occurrence);
            }
            const test::ChildOutcome outcome = RunPhase(dir, c.phase, faults, false);
            EXPECT_EQ(outcome.status, realKill ? -1 : StorageFaults::StoppedStatus);
            RemoveSeamLeftovers(dir);
            // The journal's entries (its header names the files of its own folder).
            std::vector<std::pair<JournalEntryKind, std::vector<std::uint8_t>>> journal;
            const JournalFound found = ReadJournal(dir.Path());
            for (const JournalFound::Entry& entry : found.entries) {
                journal.emplace_back(entry.kind, entry.payload);
            }
            EXPECT_EQ(found.state, JournalFound::State::Read);
            const Files stopped = FilesOf(dir);
            EXPECT_EQ(RunSession(dir.Path(), "3"), 0);
            return std::tuple(stopped, journal, FilesOf(dir), EntriesLeft(dir));
        };
        const auto real = leftBy(true);
        const auto seam = leftBy(false);
        EXPECT_TRUE(std::get<0>(real) == std::get<0>(seam));
        EXPECT_TRUE(std::get<1>(real) == std::get<1>(seam));
        EXPECT_TRUE(std::get<2>(real) == std::get<2>(seam));
        EXPECT_EQ(std::get<3>(real), std::get<3>(seam));
    }
}

}  // namespace
}  // namespace videoklub
