/*
 * Checks the text and layout of a member's card by drawing it on a scripted terminal and reading
 * the screen back. The fixture opens the window and places the cursor, a test fills the shared
 * member through its setters, and ShowMember draws from the cursor on. Most tests then compare
 * whole rows, blanks included, and the cursor's final place, so a missing line, a leftover
 * character or a wrong wrap fails.
 */
#include "members/member_card.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"

namespace videoklub {
namespace {

using test::ScriptedTerminal;
using test::TextAt;

// The card as a command prints it: inside the frame's interior (screen columns 2 to 78), from
// column 1 of window row 4, which is screen row 5.
class ShowMemberTest : public ::testing::Test {
  protected:
    static constexpr int Left = 2;
    static constexpr int Right = 78;
    static constexpr int Width = Right - Left + 1;
    static constexpr int FirstRow = 5;

    // The window is set in screen coordinates but the cursor in window coordinates. The window's
    // top is screen row 2, so a window row is the screen row less 1.
    ShowMemberTest() {
        console.SetWindow(Left, 2, Right, 24);
        console.MoveCursor(1, FirstRow - 1);
    }

    // The window's screen rows from FirstRow on, each padded with blanks to the window's width,
    // against what the card is to show there.
    void ExpectRows(const std::vector<std::string>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int row = FirstRow + static_cast<int>(i);
            SCOPED_TRACE("screen row " + std::to_string(row));
            std::string padded = expected[i];
            // This also cuts a text longer than the 77 columns, so a caller must give a wrapped
            // line as separate rows.
            padded.resize(Width, ' ');
            EXPECT_EQ(TextAt(console.Screen(), Left, row, Width), padded);
        }
        // The cursor waits at column 1 of the row below the card.
        EXPECT_EQ(console.CursorColumn(), 1);
        // After six rows from window row 4 the cursor is at window row 10.
        EXPECT_EQ(console.CursorRow(), FirstRow - 1 + static_cast<int>(expected.size()));
    }

    // The console is built on the terminal, so the terminal must be declared first.
    ScriptedTerminal terminal;
    Console console{terminal};
    Member member;
};

TEST_F(ShowMemberTest, AMemberWithoutTitlesShowsSixLinesAndNoDebt) {
    SetMemberName(member, std::string_view("Petar Petrovic"));
    SetCardNumber(member, 42);
    ShowMember(console, member);
    ExpectRows({
        " Prezime i ime clana : Petar Petrovic",
        " Broj clanske kartice : 42",
        " Clan je iznajmio sledece kasete : ",
        "",
        " Datum iznajmljivanja : 0/0/0.",
        " Status :  Nema dugovanja. ",
    });
}

TEST_F(ShowMemberTest, TitlesInUseStandAtColumnFiveInSlotOrder) {
    SetMemberName(member, std::string_view("Jelena Jelic"));
    SetCardNumber(member, -5);
    RentedTitles titles;
    // Slot 7 is filled before slot 2 to show that the slot number, not the order of filling,
    // decides the order; the empty slots between them leave no line.
    titles.Slot(7) = std::string_view("SEDMI TITL");
    titles.Slot(2) = std::string_view("DRUGI TITL");
    SetRentedTitles(member, titles);
    SetRentalDate(member, RentalDate{7, 3, 2026});
    SetMemberStatus(member, MemberStatus::NotPaid);
    ShowMember(console, member);
    ExpectRows({
        " Prezime i ime clana : Jelena Jelic",
        " Broj clanske kartice : -5",
        " Clan je iznajmio sledece kasete : ",
        "    DRUGI TITL",
        "    SEDMI TITL",
        "",
        " Datum iznajmljivanja : 7/3/2026.",
        " Status :  Nije placeno ",
    });
}

TEST_F(ShowMemberTest, OnlyNShowsUnpaid) {
    struct Case {
        char status;
        std::string_view line;
    };
    // Loading a member file keeps whatever status byte it finds, so values other than N and D can
    // reach the card. The lower-case n counts as no debt.
    const Case cases[] = {
        {'N', " Status :  Nije placeno "},    {'D', " Status :  Nema dugovanja. "},
        {' ', " Status :  Nema dugovanja. "}, {'n', " Status :  Nema dugovanja. "},
        {'?', " Status :  Nema dugovanja. "}, {'\0', " Status :  Nema dugovanja. "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        console.ClearWindow();
        SetMemberStatus(member, c.status);
        ShowMember(console, member);
        // Clearing the window puts the cursor back at window row 1, so this card starts there and
        // not at row 4. Its status line is window row 6, which is screen row 7.
        const int statusRow = 1 + 5;  // below the name, card, heading, empty and date lines
        std::string expected(c.line);
        expected.resize(Width, ' ');
        EXPECT_EQ(TextAt(console.Screen(), Left, 1 + statusRow, Width), expected);
    }
}

TEST_F(ShowMemberTest, ALongTitleWrapsToColumnOneAndTheNextTitleStartsAtColumnFiveAgain) {
    std::string longTitle;
    // Ten characters are added at a time, which can overshoot, so the resize below cuts to the
    // capacity. Changing digits make a break at a wrong column visible.
    while (longTitle.size() < RentedTitleCapacity) {
        longTitle += "0123456789";
    }
    longTitle.resize(RentedTitleCapacity);
    RentedTitles titles;
    titles.Slot(1) = std::string_view(longTitle);
    titles.Slot(2) = std::string_view("KRATAK");
    SetRentedTitles(member, titles);
    ShowMember(console, member);

    // Four blanks come first, leaving 77 - 4 = 73 characters for the first row; later rows take
    // 77. A title of 255 characters splits into 73, 77, 77 and 28.
    constexpr std::size_t FirstPart = Width - 4;  // columns 5 to the window's edge
    ExpectRows({
        " Prezime i ime clana : ",
        " Broj clanske kartice : 0",
        " Clan je iznajmio sledece kasete : ",
        "    " + longTitle.substr(0, FirstPart),
        longTitle.substr(FirstPart, Width),
        longTitle.substr(FirstPart + Width, Width),
        longTitle.substr(FirstPart + 2 * Width),
        "    KRATAK",
        "",
        " Datum iznajmljivanja : 0/0/0.",
        " Status :  Nema dugovanja. ",
    });
}

}  // namespace
}  // namespace videoklub
