// Random sessions of the whole program: for each of a fixed set of seeds, a simulated operator
// chooses a few hundred commands from the menus and answers every question (valid answers and
// invalid ones), then ends the work; the club's invariants hold at every menu, and the files it
// saved load back to the same table and list and keep the invariants.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "films/film.h"
#include "shell/demo_club.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "support/club_invariants.h"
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

TEST(RandomSessionsTest, ManySessionsKeepTheInvariantsAndSaveWhatTheyHold) {
    std::map<std::string, int> menuKeys;
    int commands = 0;
    int keys = 0;
    int answers = 0;
    int checks = 0;
    for (int seed = 1; seed <= Sessions; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TemporaryDirectory dir;
        // Most sessions start from the demo club, every fourth from an empty one.
        if (seed % 4 == 0) {
            dir.WriteFile("Filmovi.dat", "");
            dir.WriteFile("Clanovi.dat", "");
        } else {
            ASSERT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
        }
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

}  // namespace
}  // namespace videoklub
