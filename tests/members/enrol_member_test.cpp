// Enrolling a member as the operator works it: the name question, the refusal of a name that is
// already there, the card number asked again in place, and the new member's card and greeting.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stops.h"
#include "console/terminal.h"
#include "members/member_commands.h"
#include "members/member_node_pool.h"
#include "support/address_space.h"
#include "support/club_builders.h"
#include "support/command_harness.h"
#include "support/expect_stop.h"
#include "support/keys_script.h"
#include "support/screen_assertions.h"

namespace videoklub {
namespace {

using test::Keys;
using test::NameAndCard;

// Where the questions stand, " Unesite prezime i ime novog clana : " on window row 3 and
// " Unesite broj clanske kartice novog clana : " on window row 4, and where the card number is
// typed: right behind its question.
constexpr int NameRow = 4;
constexpr int CardAnswerColumn = 46;
constexpr int CardRow = 5;

void Enrol(test::CommandHarness& h, MemberList& list, const std::string& keys) {
    h.Run(Keys(keys), [&](Console& console) { EnrolMember(console, list); });
}

TEST(EnrolMemberTest, TheNewMemberBecomesTheHeadAndIsShownWithItsGreeting) {
    struct Case {
        const char* typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Ana Anic", "Ana Anic"},
        // Cut to 20 before anything else looks at it.
        {"Dragoslav Dragoslavljevic", "Dragoslav Dragoslavl"},
        // No blanks are trimmed, so this is not the member already there.
        {"Petar Petrovic ", "Petar Petrovic "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MemberList list;
        test::PushMembers(list, {{"Petar Petrovic", 11}});
        test::CommandHarness h;
        Enrol(h, list, std::string(c.typed) + "<enter>12<enter>x");

        // The card question, while its first key is awaited.
        const std::size_t nameKeys = std::string(c.typed).size() + 1;
        ASSERT_GT(h.terminal.timeline.size(), nameKeys);
        const ScreenImage& asking = h.terminal.timeline[nameKeys].screen;
        EXPECT_TRUE(test::ShowsAt(asking, 30, 1, " UNOS NOVOG CLANA "));
        EXPECT_TRUE(test::ShowsAt(asking, 2, NameRow,
                                  std::string(" Unesite prezime i ime novog clana : ") + c.typed));
        EXPECT_TRUE(
            test::ShowsAt(asking, 2, CardRow, " Unesite broj clanske kartice novog clana : "));
        EXPECT_EQ(asking.cursorColumn, CardAnswerColumn);
        EXPECT_EQ(asking.cursorRow, CardRow);

        // The window cleared, the card from window row 4, an empty line, the greeting, the pause.
        const ScreenImage& shown = h.terminal.timeline.back().screen;
        EXPECT_TRUE(test::InteriorRowsAre(shown, 2,
                                          {
                                              "",
                                              "",
                                              "",
                                              " Prezime i ime clana : " + c.stored,
                                              " Broj clanske kartice : 12",
                                              " Clan je iznajmio sledece kasete : ",
                                              "",
                                              " Datum iznajmljivanja : 0/0/0.",
                                              " Status :  Nema dugovanja. ",
                                              "",
                                              " " + c.stored + " je postao-la novi clan kluba !",
                                              "",
                                              test::PausePrompt,
                                              "",
                                          }));
        EXPECT_TRUE(test::ShowsAt(shown, 1, 1, "╔"));
        EXPECT_TRUE(test::ShowsAt(shown, 1, 14, "║"));

        EXPECT_EQ(test::MembersOf(list),
                  (std::vector<NameAndCard>{{c.stored, 12}, {"Petar Petrovic", 11}}));
        const Member& enrolled = list.head->member;
        EXPECT_EQ(GetMemberStatus(enrolled), MemberStatus::NoDebt);
        RentedTitles titles;
        GetRentedTitles(enrolled, titles);
        EXPECT_EQ(titles, RentedTitles{});
        RentalDate date;
        GetRentalDate(enrolled, date);
        EXPECT_EQ(date, RentalDate{});
    }
}

TEST(EnrolMemberTest, ANameAlreadyThereIsRefusedAsTypedWithoutAskingTheCard) {
    struct Case {
        const char* typed;
        std::string message;
    };
    const Case cases[] = {
        // Differs from the member's name only in the case of its letters.
        {"pEtAr PETROVIC", " Clan pEtAr PETROVIC vec postoji u evidenciji !"},
        // Its first 20 characters are a member's name.
        {"dragoslav dragoslavljevic", " Clan dragoslav dragoslavl vec postoji u evidenciji !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MemberList list;
        test::PushMembers(list, {{"Petar Petrovic", 11}, {"Dragoslav Dragoslavl", 12}});
        test::CommandHarness h;
        // One key after the name: the pause. A card question would take it and run dry.
        Enrol(h, list, std::string(c.typed) + "<enter>x");

        EXPECT_TRUE(test::InteriorRowsAre(h.terminal.timeline.back().screen, 5,
                                          {c.message, "", test::PausePrompt}));
        EXPECT_EQ(test::MembersOf(list),
                  (std::vector<NameAndCard>{{"Dragoslav Dragoslavl", 12}, {"Petar Petrovic", 11}}));
    }
}

TEST(EnrolMemberTest, AnEmptyNameIsEnrolledOnceAndRefusedTheSecondTime) {
    MemberList list;
    test::CommandHarness h;
    Enrol(h, list, "<enter>5<enter>x");
    EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), 5, {" Prezime i ime clana : "}));
    EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), 12, {"  je postao-la novi clan kluba !"}));

    Enrol(h, list, "<enter>x");
    EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), 5, {" Clan  vec postoji u evidenciji !"}));
    EXPECT_EQ(test::MembersOf(list), (std::vector<NameAndCard>{{"", 5}}));
}

TEST(EnrolMemberTest, TheCardNumberIsAskedAgainInPlaceUntilItIsAboveZeroAndFree) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;  // the last one is accepted
        std::int16_t card;
        std::string beforeLast;  // what stands at the answer when the last one is typed
    };
    const Case cases[] = {
        // 7 is taken; each answer is typed over the one before without erasing it.
        {"refused answers", {"0", "-5", "abc", "12x", "", "+", "7", "8"}, 8, "72x"},
        // Cut to 20 characters before it is converted: 9, not 91.
        {"21 characters", {"000000000000000000091"}, 9, ""},
        // The x beyond the 20th character is dropped, so it converts.
        {"a letter past the 20th", {"                   5x"}, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList list;
        test::PushMembers(list, {{"Petar Petrovic", 7}});
        test::CommandHarness h;
        std::string keys = "Nova<enter>";
        std::vector<std::size_t> answerStarts;
        std::size_t typed = 5;
        for (const std::string& answer : c.answers) {
            answerStarts.push_back(typed);
            keys += answer + "<enter>";
            typed += answer.size() + 1;
        }
        Enrol(h, list, keys + "x");

        for (const std::size_t start : answerStarts) {
            const ScreenImage& asking = h.terminal.timeline.at(start).screen;
            EXPECT_EQ(asking.cursorColumn, CardAnswerColumn);
            EXPECT_EQ(asking.cursorRow, CardRow);
            // No message while it is asked again.
            EXPECT_TRUE(test::InteriorRowIs(asking, CardRow + 1, ""));
        }
        if (!c.beforeLast.empty()) {
            EXPECT_TRUE(test::ShowsAt(h.terminal.timeline.at(answerStarts.back()).screen,
                                      CardAnswerColumn, CardRow, c.beforeLast));
        }
        EXPECT_EQ(test::MembersOf(list),
                  (std::vector<NameAndCard>{{"Nova", c.card}, {"Petar Petrovic", 7}}));
        EXPECT_TRUE(test::InteriorRowsAre(h.Screen(), 6,
                                          {" Broj clanske kartice : " + std::to_string(c.card)}));
    }
}

TEST(EnrolMemberTest, ABreakAtAQuestionOrThePauseEndsTheProgram) {
    struct Case {
        const char* keys;
        std::size_t members;  // in the list afterwards
    };
    const Case cases[] = {
        {"<ctrl-c>", 1},
        {"Ana<ctrl-c>", 1},
        {"Ana<enter>0<enter><ctrl-c>", 1},
        // At the pause the new member is already in the list.
        {"Ana<enter>5<enter><ctrl-c>", 2},
        {"Petar Petrovic<enter><ctrl-c>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        MemberList list;
        test::PushMembers(list, {{"Petar Petrovic", 7}});
        test::ScriptedTerminal terminal;
        Console console(terminal);
        terminal.Type(Keys(c.keys));
        test::ExpectStop(BreakStopStatus, "", [&] { EnrolMember(console, list); });
        EXPECT_EQ(test::MembersOf(list).size(), c.members);
    }
}

#ifndef VIDEOKLUB_UNDER_ASAN
// Keys from a fixed text, nothing kept of what is shown. At the first key wait it holds the heap
// to a little more than the process has now and takes every block the heap still gives, so the
// frame and the name question are drawn with memory to spare and the answers read with none.
class HeapExhaustingTerminal : public Terminal {
  public:
    explicit HeapExhaustingTerminal(std::string_view keys) : keys_(keys) {}

    void Show(const ScreenImage&) override {}
    std::optional<Key> PollKey() override { return std::nullopt; }
    std::optional<Key> WaitKey() override {
        if (!exhausted_) {
            Exhaust();
            exhausted_ = true;
        }
        if (keys_.empty()) {
            return std::nullopt;
        }
        const char character = keys_.front();
        keys_.remove_prefix(1);
        return Key{static_cast<std::uint8_t>(character), 0};
    }
    void Wait(std::uint16_t) override {}
    CalendarDate Today() override { return {}; }
    bool BreakPending() override { return false; }
    void Bell() override {}

  private:
    static void Exhaust() {
        constexpr rlim_t Headroom = 16 << 20;
        const rlimit limit{test::CurrentAddressSpace() + Headroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        for (std::size_t size = std::size_t{1} << 20; size >= 16; size /= 2) {
            while (::operator new(size, std::nothrow) != nullptr) {
            }
        }
    }

    std::string_view keys_;
    bool exhausted_ = false;
};

// Enrols with the keys while the heap is exhausted; writes the stop's report line, or how the
// command ended, to the error output and ends with the stop's status, or 0.
[[noreturn]] void EnrolWithTheHeapExhausted(std::string_view keys) {
    MemberList list;
    test::PushMembers(list, {{"Ana Anic", 11}});
    // Every node of the heap block the list takes its nodes from is in use, so a new node needs
    // the heap.
    while (static_cast<std::size_t>(CountMembers(list)) < MemberNodesPerBlock) {
        PushMember(list, NewMemberNode());
    }
    HeapExhaustingTerminal terminal(keys);
    Console console(terminal);
    try {
        EnrolMember(console, list);
    } catch (const ProgramStop& stop) {
        std::fputs(stop.report.c_str(), stderr);
        std::_Exit(stop.status);
    }
    std::fputs(static_cast<std::size_t>(CountMembers(list)) == MemberNodesPerBlock
                   ? "refused, the list unchanged"
                   : "enrolled",
               stderr);
    std::_Exit(0);
}
#endif

TEST(EnrolMemberDeathTest, TheNewNodeIsTakenOnlyOnceTheNameIsFreeAndItsLackIsTheHeapStop) {
#ifdef VIDEOKLUB_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator does not hand back a failed allocation";
#else
    // A refused name takes no memory, so the command ends as usual.
    EXPECT_EXIT(EnrolWithTheHeapExhausted("ana anic\rx"), ::testing::ExitedWithCode(0),
                "^refused, the list unchanged$");
    // A free name needs the node before the card number is asked.
    EXPECT_EXIT(EnrolWithTheHeapExhausted("Boris Boric\r"),
                ::testing::ExitedWithCode(HeapStopNumber),
                "^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.$");
#endif
}

}  // namespace
}  // namespace videoklub
