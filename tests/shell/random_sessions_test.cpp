// Random sessions of the whole program: for each of a fixed set of seeds, a simulated operator
// chooses a few hundred commands from the menus and answers every question (valid answers and
// invalid ones), then ends the work; the club's invariants hold at every menu, and the files it
// saved load back to the same table and list and keep the invariants.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "films/film.h"
#include "shell/demo_club.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "storage/journal_writer.h"
#include "support/child_process.h"
#include "support/club_invariants.h"
#include "support/identify_file.h"
#include "support/operator_actions.h"
#include "support/screen_assertions.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

constexpr int Sessions = 32;
constexpr int CommandsPerSession = 300;
// The film file keeps 40 characters of the actors.
constexpr std::size_t SavedActors = 40;

Film MakeFilm(const std::string& title, const std::string& number, char status) {
    Film film;
    InitFilm(film);
    SetFilmTitle(film, title);
    SetFilmCatalogueNumber(film, number);
    SetFilmStatus(film, status);
    return film;
}

// The checker the sessions rely on: each broken invariant is named, what the files held is
// allowed.
TEST(ClubInvariantsTest, NamesEachBrokenInvariantAndAllowsWhatWasLoaded) {
    FilmTable films{};
    films[0] = MakeFilm("A", "1", FilmStatus::OnShelf);
    films[1] = MakeFilm("B", "2", FilmStatus::OnShelf);
    MemberList members;
    OwnedMemberNode node = NewMemberNode();
    SetCardNumber(node->member, 7);
    PushMember(members, std::move(node));
    test::ClubInvariants invariants(films, members);
    EXPECT_TRUE(invariants.Check(films, members).empty());

    struct Case {
        const char* what;
        std::function<void(FilmTable&, MemberList&)> change;
        const char* fault;
    };
    const Case cases[] = {
        {"a gap", [](FilmTable& f, MemberList&) { f[3] = MakeFilm("C", "3", 'S'); },
         "the film table is not compact: films stand after an empty slot"},
        {"a title twice", [](FilmTable& f, MemberList&) { f[2] = MakeFilm("A", "3", 'S'); },
         "two films with the title [A]"},
        {"a number twice", [](FilmTable& f, MemberList&) { f[2] = MakeFilm("C", "1", 'S'); },
         "two films with the catalogue number [1]"},
        {"a card twice",
         [](FilmTable&, MemberList& m) {
             OwnedMemberNode twin = NewMemberNode();
             SetCardNumber(twin->member, 7);
             PushMember(m, std::move(twin));
         },
         "two members with the card number 7"},
        {"a film out that nobody holds",
         [](FilmTable& f, MemberList&) { SetFilmStatus(f[1], FilmStatus::RentedOut); },
         "the film [B] went out with no member holding its title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilmTable changed = films;
        MemberList changedMembers;
        OwnedMemberNode copy = NewMemberNode();
        copy->member = members.head->member;
        PushMember(changedMembers, std::move(copy));
        c.change(changed, changedMembers);
        test::ClubInvariants fresh(films, members);
        EXPECT_EQ(fresh.Check(changed, changedMembers), std::vector<std::string>{c.fault});
        // Loaded so, the same club breaks nothing.
        test::ClubInvariants loaded(changed, changedMembers);
        EXPECT_TRUE(loaded.Check(changed, changedMembers).empty());
    }
}

// Most sessions start from the demo club, every fourth from an empty one.
void WriteStartingClub(const test::TemporaryDirectory& dir, int seed) {
    if (seed % 4 == 0) {
        dir.WriteFile("Filmovi.dat", "");
        dir.WriteFile("Clanovi.dat", "");
    } else {
        ASSERT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    }
}

TEST(RandomSessionsTest, ManySessionsKeepTheInvariantsAndSaveWhatTheyHold) {
    std::map<std::string, int> menuKeys;
    int commands = 0;
    int keys = 0;
    int answers = 0;
    int checks = 0;
    for (int seed = 1; seed <= Sessions; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TemporaryDirectory dir;
        ASSERT_NO_FATAL_FAILURE(WriteStartingClub(dir, seed));
        Club club(dir.Path());
        StartUp(club);
        test::SeededChoices choices(static_cast<std::uint32_t>(seed));
        test::OperatorTerminal terminal(choices, club.films, club.members,
                                        {.commands = CommandsPerSession,
                                         .mostKeys = 200000,
                                         .rawKeys = false,
                                         .endTheWork = true,
                                         // Some sessions fill the table to its 30 films.
                                         .deletes = seed % 5 != 0});
        Console console(terminal);
        MainMenu(console, club.films, club.members);
        ShutDown(console, club);

        for (const std::string& fault : terminal.Faults()) {
            ADD_FAILURE() << fault << "\n" << test::ScreenDump(terminal.LastScreen());
        }
        for (const auto& [question, times] : terminal.Unknown()) {
            ADD_FAILURE() << "a question the operator could not read (" << times
                          << " times): " << question;
        }
        EXPECT_EQ(terminal.CommandsChosen(), CommandsPerSession);

        Club again(dir.Path());
        StartUp(again);
        for (const std::string& fault : terminal.CheckClub(again.films, again.members)) {
            ADD_FAILURE() << "after a start from the saved files: " << fault;
        }
        FilmTable expected = club.films;
        for (Film& film : expected) {
            SetFilmActors(film, GetFilmActors(film).View().substr(0, SavedActors));
        }
        EXPECT_EQ(test::DescribeFilms(again.films), test::DescribeFilms(expected));
        // A load puts the saved list's head last.
        EXPECT_EQ(test::DescribeMembers(again.members, true), test::DescribeMembers(club.members));

        for (const auto& [key, times] : terminal.MenuKeys()) {
            menuKeys[key] += times;
        }
        commands += terminal.CommandsChosen();
        keys += terminal.KeysTyped();
        answers += terminal.Answers();
        checks += terminal.InvariantChecks();
    }
    // Every command of both menus was chosen.
    for (char key = '1'; key <= '6'; ++key) {
        EXPECT_GT(menuKeys[std::string("films ") + key], 0) << "films key " << key;
    }
    for (char key = '1'; key <= '7'; ++key) {
        EXPECT_GT(menuKeys[std::string("members ") + key], 0) << "members key " << key;
    }
    std::printf("%d sessions: %d commands, %d answers, %d keys, %d invariant checks\n", Sessions,
                commands, answers, keys, checks);
    RecordProperty("sessions", Sessions);
    RecordProperty("commands", commands);
    RecordProperty("keys", keys);
}

// The simulated operator, killed (SIGKILL) at a wait for a key chosen at random: at a menu, or
// in the middle of a command. At every menu it reports what the end of work would write then.
class KilledOperator : public test::OperatorTerminal {
  public:
    KilledOperator(test::ChoiceSource& choices, const FilmTable& films, const MemberList& members,
                   Settings settings, int killAtWait, int reportTo)
        : OperatorTerminal(choices, films, members, settings),
          films_(films),
          members_(members),
          killAtWait_(killAtWait),
          reportTo_(reportTo) {}

    // The last report before the kill says where it came: all ones, then 1 at a menu, 0 in
    // the middle of a command.
    static constexpr std::uint64_t KillMark = ~std::uint64_t{0};

    std::optional<Key> WaitKey() override {
        const bool atMenu = AtMenu();
        if (atMenu) {
            const FileContents films = FilmSaveContents(films_);
            const FileContents members = MemberSaveContents(members_);
            const std::uint64_t report[4] = {films.size, films.contentHash, members.size,
                                             members.contentHash};
            [[maybe_unused]] const ssize_t n = ::write(reportTo_, report, sizeof report);
        }
        if (++waits_ == killAtWait_) {
            const std::uint64_t mark[4] = {KillMark, KillMark, KillMark, atMenu ? 1u : 0u};
            [[maybe_unused]] const ssize_t n = ::write(reportTo_, mark, sizeof mark);
            ::raise(SIGKILL);
        }
        return OperatorTerminal::WaitKey();
    }

  private:
    bool AtMenu() const {
        const ScreenImage& screen = LastScreen();
        return test::RowText(screen, 8).find("V I D E O") != std::string::npos ||
               test::RowText(screen, 4).find("F I L M O V I") != std::string::npos ||
               test::RowText(screen, 3).find("C L A N O V I") != std::string::npos;
    }

    const FilmTable& films_;
    const MemberList& members_;
    int killAtWait_;
    int reportTo_;
    int waits_ = 0;
};

// Sessions of the simulated operator killed at a random point, many seeds: the next start
// finishes each so that the files hold exactly what the end of work would have written at the
// last menu the operator saw, and the journal is gone.
// VIDEOKLUB_KILLED_SESSIONS=N runs N seeds instead (a longer run by hand).
TEST(RandomSessionsTest, ASessionKilledAnywhereIsFinishedAtItsLastMenu) {
    const char* const more = std::getenv("VIDEOKLUB_KILLED_SESSIONS");
    const int KilledSessions = more != nullptr ? std::atoi(more) : 64;
    int midCommand = 0;
    for (int seed = 1; seed <= KilledSessions; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TemporaryDirectory dir;
        ASSERT_NO_FATAL_FAILURE(WriteStartingClub(dir, seed));
        std::mt19937 pick(static_cast<std::uint32_t>(1000 + seed));
        const int killAt = std::uniform_int_distribution<int>(1, 400)(pick);
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reports[0]);
            try {
                Club club(dir.Path());
                ClaimDataFiles(club);
                StartUp(club);
                test::SeededChoices choices(static_cast<std::uint32_t>(seed));
                KilledOperator terminal(choices, club.films, club.members,
                                        {.commands = 200,
                                         .mostKeys = 200000,
                                         .rawKeys = false,
                                         .endTheWork = true,
                                         .deletes = true},
                                        killAt, reports[1]);
                Console console(terminal);
                MainMenu(console, club.films, club.members,
                         [&club] { JournalCommand(club.journal, club.films); });
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(reports[1]);
        std::vector<std::uint64_t> last(4);
        std::uint64_t report[4];
        int menus = 0;
        bool killedAtMenu = true;
        while (::read(reports[0], report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
            if (report[0] == KilledOperator::KillMark) {
                killedAtMenu = report[3] == 1;
                continue;
            }
            last.assign(report, report + 4);
            ++menus;
        }
        ::close(reports[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed";
        ASSERT_GT(menus, 0);
        midCommand += killedAtMenu ? 0 : 1;

        const auto contents = [&dir] {
            const auto films = IdentifyFile(dir.Path() + "/Filmovi.dat");
            const auto members = IdentifyFile(dir.Path() + "/Clanovi.dat");
            EXPECT_TRUE(films && members);
            return films && members
                       ? std::vector<std::uint64_t>{films->size, films->contentHash, members->size,
                                                    members->contentHash}
                       : std::vector<std::uint64_t>{};
        };
        // Killed before its first changing command ended, the session left nothing to finish:
        // the files stay as they were.
        const JournalFound found = ReadJournal(dir.Path());
        const bool changed =
            std::any_of(found.entries.begin(), found.entries.end(),
                        [](const auto& entry) { return entry.kind == JournalEntryKind::Command; });
        const std::vector<std::uint64_t> started = contents();
        EXPECT_EQ(test::RunInChild([&] {
                      Club club(dir.Path());
                      ClaimDataFiles(club);
                      FinishEarlierSession(club);
                  }).status,
                  0);
        EXPECT_EQ(ReadJournal(dir.Path()).state, JournalFound::State::None);
        EXPECT_EQ(contents(), changed ? last : started);
    }
    RecordProperty("killed_sessions", KilledSessions);
    RecordProperty("killed_in_the_middle_of_a_command", midCommand);
    EXPECT_GT(midCommand, 0);
    EXPECT_LT(midCommand, KilledSessions);
}

}  // namespace
}  // namespace videoklub
