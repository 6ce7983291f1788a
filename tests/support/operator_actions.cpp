/*
 * Plays the operator: whenever the typed keys run out, WaitKey has the last screen read as a menu,
 * a pause or a question and types keys drawn from the choice source. Answers are picked with a
 * view of the club itself, so that they often name films and members that exist. The invariants
 * are checked at each menu and their faults collected. Once enough commands are chosen, menus and
 * answers steer towards the way out; an empty key text ends the input.
 */
#include "support/operator_actions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/upper_case.h"
#include "console/keys.h"
#include "films/film.h"
#include "members/member.h"
#include "shell/menus.h"
#include "support/screen_texts.h"

namespace videoklub::test {
namespace {

constexpr char Enter = '\r';
// The words of the pause prompt, without the blanks and the "!" around them.
constexpr std::string_view PauseWords = std::string_view(PausePrompt).substr(1, 39);
// Answers in a row without a menu after which the operator gives up: a command that will not
// let go.
constexpr int MostAnswersWithoutMenu = 400;
constexpr int TitleWidth = 40;
// A line holds 126 characters; what is typed beyond them is not taken.
constexpr std::size_t LongestLine = 126;

// The kinds of answer the program can ask for. Different wordings may share one kind, as the two
// for RentTitle do.
enum class Question {
    FilmNumber,     // a new catalogue number
    FindNumber,     // a catalogue number to look up
    FilmTitle,      // a new title
    Actors,         // leading actors
    Genre,          // a genre letter
    FilmPosition,   // a film's slot
    MemberName,     // a new member name
    NewCard,        // a new member's card number
    Card,           // a member's card number to look up
    RentTitle,      // a film to rent
    YesNo,          // another cassette?
    MemberPosition  // a member's position in the list
};

// The text need only occur somewhere left of the cursor, and the first entry that matches decides.
struct QuestionText {
    std::string_view text;
    Question question;
};

// The questions as they stand left of the cursor; the more particular ones first.
constexpr std::array QuestionTexts{
    QuestionText{"kataloski broj filma o kome", Question::FindNumber},
    QuestionText{"kataloski broj filma :", Question::FilmNumber},
    QuestionText{"naziv filma :", Question::FilmTitle},
    QuestionText{"glavnih glumaca :", Question::Actors},
    QuestionText{"prvo slovo", Question::Genre},
    QuestionText{"poziciju filma", Question::FilmPosition},
    QuestionText{"prezime i ime", Question::MemberName},
    QuestionText{"kartice novog clana :", Question::NewCard},
    QuestionText{"clanske kartice clana", Question::Card},
    QuestionText{"hoce da iznajmi :", Question::RentTitle},
    QuestionText{"nove filmove :", Question::RentTitle},
    QuestionText{"(D/N)", Question::YesNo},
    QuestionText{"poziciju clana", Question::MemberPosition},
};

// Only this one line is compared, so the title lines have to tell the menus apart.
bool ShowsMenu(const ScreenImage& screen, const MenuScreen& menu) {
    // The title line, the second of the box.
    return TextAt(screen, 18, menu.startRow + 1, 43) == menu.lines[1];
}

// With the cursor in column 1 the width is 0.
std::string TextLeftOfCursor(const ScreenImage& screen) {
    return TextAt(screen, 1, screen.cursorRow, screen.cursorColumn - 1);
}

// The row above the cursor is searched as well, for a cursor that stands below the prompt. The
// test for row 1 keeps a cursor in the top row from asking for row 0.
bool WaitsAtPause(const ScreenImage& screen) {
    const auto holds = [&](int row) {
        return row >= 1 && RowText(screen, row).find(PauseWords) != std::string::npos;
    };
    return holds(screen.cursorRow - 1) || holds(screen.cursorRow);
}

std::string Line(std::string_view text) {
    return std::string(text) + Enter;
}

// Only A to Z change; bytes outside them stay as they are.
std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Positions in this vector are not slot numbers when the table has gaps.
std::vector<const Film*> Films(const FilmTable& films) {
    std::vector<const Film*> found;
    for (const Film& film : films) {
        if (!GetFilmTitle(film).Empty()) {
            found.push_back(&film);
        }
    }
    return found;
}

std::vector<const Member*> Members(const MemberList& members) {
    std::vector<const Member*> found;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        found.push_back(&node->member);
    }
    return found;
}

}  // namespace

// Bounds up to 256 take one byte, larger ones two with the high byte first: bytes 1 and 44 give
// 300, which a bound of 1000 leaves at 300. Used-up input counts as zero bytes, so the answer is
// then 0. The bound must not be 0, because the result is a remainder.
std::uint32_t ByteChoices::Below(std::uint32_t bound) {
    std::uint32_t value = 0;
    const int bytes = bound > 256 ? 2 : 1;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8;
        if (next_ < bytes_.size()) {
            value |= bytes_[next_++];
        }
    }
    return value % bound;
}

// Gives fewer than asked when the input runs out, possibly none; NextKeys then goes on to an
// ordinary answer.
std::string ByteChoices::RawBytes(std::size_t most) {
    std::string raw;
    while (raw.size() < most && next_ < bytes_.size()) {
        const auto byte = static_cast<char>(bytes_[next_++]);
        // The break would only end the run early; everything else goes to the program.
        raw.push_back(byte == BreakKey ? 'x' : byte);
    }
    return raw;
}

// The invariants take the club as it stands at this moment, so it must be loaded before: a
// duplicate that arrives later would count as a fault.
OperatorTerminal::OperatorTerminal(ChoiceSource& choices, const FilmTable& films,
                                   const MemberList& members, Settings settings)
    : choices_(choices),
      films_(films),
      members_(members),
      settings_(settings),
      invariants_(films, members) {}

// New keys are chosen only when the script is used up. A batch of several keys is typed at once,
// and later calls hand out the rest of it without another decision.
std::optional<Key> OperatorTerminal::WaitKey() {
    // At every menu, also one that keys typed in a run pass through without a check of their
    // own: a command between two checks could otherwise hide behind the next one.
    if (MenuShown() != 0) {
        CheckInvariants();
    }
    if (ScriptDone()) {
        const std::string keys = NextKeys();
        if (keys.empty()) {
            return std::nullopt;  // the input ends
        }
        keysTyped_ += static_cast<int>(keys.size());
        // Keeps the last 200 keys for the fault messages: 190 kept and 15 new make 205, so the
        // text is cut from position 5.
        recentKeys_ = (recentKeys_ + keys)
                          .substr(recentKeys_.size() + keys.size() > 200
                                      ? recentKeys_.size() + keys.size() - 200
                                      : 0);
        Type(keys);
    }
    const std::optional<Key> key = ScriptedTerminal::WaitKey();
    // The screens are read as they come; a long session keeps none of them.
    timeline.clear();
    return key;
}

// Shares the invariants with the checks at the menus, so a call here also renews the titles noted
// as out. The faults go to the caller and are not added to faults_.
std::vector<std::string> OperatorTerminal::CheckClub(const FilmTable& films,
                                                     const MemberList& members) {
    return invariants_.Check(films, members);
}

// Unprintable keys appear as their decimal code, Enter as <13>, so that a fault shows what was
// typed before it.
void OperatorTerminal::CheckInvariants() {
    for (const std::string& fault : invariants_.Check(films_, members_)) {
        std::string escaped;
        for (const char c : recentKeys_) {
            const auto byte = static_cast<unsigned char>(c);
            escaped +=
                byte >= ' ' && byte < 0x7F ? std::string(1, c) : "<" + std::to_string(byte) + ">";
        }
        faults_.push_back(fault + " (after the keys ..." + escaped + ")");
    }
}

// The order decides: limits first, then a menu, then a command that will not let go, then raw
// bytes, a pause, and last a question. Empty text tells WaitKey to end the input.
std::string OperatorTerminal::NextKeys() {
    // Tested between batches only, so the last batch may carry the total past mostKeys.
    if (keysTyped_ >= settings_.mostKeys || choices_.Exhausted()) {
        return "";
    }
    if (const char menu = MenuShown(); menu != 0) {
        answersSinceMenu_ = 0;
        return MenuKey(menu);
    }
    // The count starts again at each menu, so it is the 401st answer in a row that gives up. This
    // is a fault only when the session was meant to reach its end.
    if (++answersSinceMenu_ > MostAnswersWithoutMenu) {
        if (settings_.endTheWork) {
            faults_.push_back("no menu came back after " + std::to_string(MostAnswersWithoutMenu) +
                              " answers; screen row " + std::to_string(last_.cursorRow) + ": " +
                              RowText(last_, last_.cursorRow));
        }
        return "";
    }
    ++answers_;
    // About one answer in 16 is raw input, and only a ByteChoices can supply it; with another
    // source the draw is spent and an ordinary answer follows. Standing before the pause test, it
    // can hit pauses and questions alike.
    if (settings_.rawKeys && choices_.Below(16) == 0) {
        if (auto* bytes = dynamic_cast<ByteChoices*>(&choices_)) {
            const std::string raw = bytes->RawBytes(1 + std::size_t{choices_.Below(8)});
            if (!raw.empty()) {
                return raw;
            }
        }
    }
    if (WaitsAtPause(last_)) {
        using namespace std::string_view_literals;
        // Any key ends a pause, a key without a character of its own (Up) too.
        static constexpr std::array PauseKeys{" "sv, "\r"sv, "x"sv,    "1"sv,
                                              "7"sv, "8"sv,  "\x1b"sv, "\0H"sv};
        // The view carries its length, so the pair for Up keeps both bytes despite the leading
        // zero.
        return std::string(PauseKeys[choices_.Below(static_cast<std::uint32_t>(PauseKeys.size()))]);
    }
    const std::string question = TextLeftOfCursor(last_);
    return Answer(question);
}

// The letters are this class's own marks for the main, films and members menus; 0 means that none
// is on the screen.
char OperatorTerminal::MenuShown() const {
    if (ShowsMenu(last_, MainMenuScreen())) {
        return 'M';
    }
    if (ShowsMenu(last_, FilmsMenuScreen())) {
        return 'F';
    }
    if (ShowsMenu(last_, MembersMenuScreen())) {
        return 'C';
    }
    return 0;
}

// Chooses a key for the given menu and tallies it in menuKeys_. Once the wanted number of commands
// is reached, a submenu gets its back key and the main menu gets 3 if the work is to end.
// Otherwise the main menu gets 1, and the session moves between menus until NextKeys stops it.
std::string OperatorTerminal::MenuKey(char menu) {
    const bool finishing = commandsChosen_ >= settings_.commands;
    std::string keys;
    // Now and then a key the menu ignores first.
    if (choices_.Below(10) == 0) {
        static constexpr std::string_view Ignored = "09x \r";
        keys.push_back(Ignored[choices_.Below(static_cast<std::uint32_t>(Ignored.size()))]);
    }
    char key = 0;
    if (menu == 'M') {
        if (finishing) {
            key = settings_.endTheWork ? '3' : '1';
        } else if (!settings_.endTheWork && choices_.Below(64) == 0) {
            // A session without a planned end may still leave early, about one time in 64 at the
            // main menu.
            key = '3';
        } else {
            key = choices_.Below(2) == 0 ? '1' : '2';
        }
        menuKeys_[std::string("main ") + key]++;
    } else {
        const char back = menu == 'F' ? '7' : '8';
        if (finishing || choices_.Below(7) == 0) {
            key = back;
        } else {
            // Entering is chosen more often than deleting, so the table and the list grow
            // towards their limits; renting and changing more often than the listings.
            static constexpr std::string_view FilmKeys = "1111223344566";
            static constexpr std::string_view MemberKeys = "1111233444455567777";
            // How often a key stands in the text is its weight: 1 has 4 chances in 13 at the films
            // menu.
            const std::string_view weighted = menu == 'F' ? FilmKeys : MemberKeys;
            // With deletes switched off, a 2 is drawn again. The test for used-up choices keeps
            // the loop from running on without input.
            do {
                key = weighted[choices_.Below(static_cast<std::uint32_t>(weighted.size()))];
            } while (key == '2' && !settings_.deletes && !choices_.Exhausted());
            // Only commands of the two submenus count; back keys and main menu choices do not.
            ++commandsChosen_;
        }
        menuKeys_[std::string(menu == 'F' ? "films " : "members ") + key]++;
    }
    keys.push_back(key);
    return keys;
}

// Finds the question by its words and builds one typed answer, usually ended by Enter. The lists
// are collected anew each time, because a command may have changed the club since the last answer.
std::string OperatorTerminal::Answer(const std::string& question) {
    const auto found = std::find_if(QuestionTexts.begin(), QuestionTexts.end(), [&](auto& entry) {
        return question.find(entry.text) != std::string::npos;
    });
    const bool finishing = commandsChosen_ >= settings_.commands;
    const std::vector<const Film*> films = Films(films_);
    const std::vector<const Member*> members = Members(members_);
    // The list must not be empty, since Below cannot take a bound of 0. The callers test films and
    // members before they pick from them.
    const auto pick = [&](auto& list) {
        return list[choices_.Below(static_cast<std::uint32_t>(list.size()))];
    };
    // Mostly a valid answer; invalid ones one time in four (never once the work is to end).
    const bool invalid = !finishing && choices_.Below(4) == 0;

    const auto existingTitle = [&] {
        std::string title = GetFilmTitle(*pick(films)).Text();
        return choices_.Below(3) == 0 ? LowerCase(title) : title;
    };
    // Six letters by eight give 48 short titles, FILM AA to FILM FH, so a title made here may
    // already be in the table.
    const auto newTitle = [&] {
        // A small pool, so that titles meet again; some fill the title's whole width.
        std::string title = "FILM ";
        title.push_back(static_cast<char>('A' + choices_.Below(6)));
        title.push_back(static_cast<char>('A' + choices_.Below(8)));
        if (choices_.Below(5) == 0) {
            title.resize(TitleWidth, '-');
        }
        return choices_.Below(4) == 0 ? LowerCase(title) : title;
    };
    // Where a card may exist, two valid answers in three name a member's card. The others draw
    // mostly from 1 to 60, a range small enough to meet cards already given out. The odd spellings
    // test how the program reads a number.
    const auto cardText = [&](bool mayExist) {
        if (invalid) {
            static constexpr std::array Wrong{"0", "-5", "abc", "12a", "", "99999", "7 "};
            return std::string(pick(Wrong));
        }
        if (mayExist && !members.empty() && choices_.Below(3) != 0) {
            return std::to_string(GetCardNumber(*pick(members)));
        }
        static constexpr std::array Odd{" 7", "$1F", "65537", "+3"};
        if (choices_.Below(8) == 0) {
            return std::string(pick(Odd));
        }
        return std::to_string(1 + choices_.Below(60));
    };
    // Valid positions run from 1 to the count. With nothing to choose from, the answer is always a
    // wrong one; a third of those are the position just behind the last, 6 for a count of 5.
    const auto position = [&](std::size_t count) {
        if (invalid || count == 0) {
            static constexpr std::array Wrong{"0", "-1", "31", "abc", "", "1x"};
            return choices_.Below(3) == 0 ? std::to_string(count + 1) : std::string(pick(Wrong));
        }
        return std::to_string(1 + choices_.Below(static_cast<std::uint32_t>(count)));
    };

    // The unmatched text is tallied in unknown_, so that a missing entry in the table shows. A
    // guess is typed so that the session can go on.
    if (found == QuestionTexts.end()) {
        unknown_[question.empty() ? "(nothing left of the cursor)" : question]++;
        static constexpr std::array Guesses{"\r", "1\r", "N\r", " "};
        return pick(Guesses);
    }
    switch (found->question) {
        case Question::FilmNumber:
        case Question::FindNumber: {
            // One time in three an existing number is typed for both questions: a lookup then
            // finds its film, and a new entry meets a number already taken.
            if (!films.empty() && choices_.Below(3) == 0) {
                const std::string number = GetFilmCatalogueNumber(*pick(films)).Text();
                return Line(choices_.Below(2) == 0 ? LowerCase(number) : number);
            }
            std::string number = "k-" + std::to_string(choices_.Below(60));
            if (choices_.Below(6) == 0) {
                // Gives 40, 41 or 42 characters, at the width and just beyond it.
                number.resize(TitleWidth + choices_.Below(3), '9');
            }
            return Line(invalid ? "" : number);
        }
        case Question::FilmTitle: {
            if (invalid) {
                // Empty, cut to a title of its own, or longer than a line holds.
                static constexpr std::array Long{"", "-PREDUG-NASLOV-FILMA", "*"};
                // The star is a mark for a line of 130 characters, 4 more than a line holds. The
                // other tail has 20 characters, which takes a padded title from 40 to 60 and a
                // short one from 7 to 27.
                const std::string tail = pick(Long);
                return Line(tail.empty()  ? ""
                            : tail == "*" ? std::string(LongestLine + 4, 'Q')
                                          : newTitle() + tail);
            }
            return Line(!films.empty() && choices_.Below(4) == 0 ? existingTitle() : newTitle());
        }
        case Question::Actors: {
            std::string actors = "Glumac " + std::to_string(choices_.Below(100));
            if (choices_.Below(4) == 0) {
                // Gives 60 to 119 characters, which still fits on a line.
                actors.resize(60 + choices_.Below(60), 'a');
            }
            return Line(actors);
        }
        case Question::Genre: {
            static constexpr std::array Valid{"A", "d", "drama", "K", "s", "T", "t", "Akcija"};
            static constexpr std::array Wrong{"x", "", "1", " A", "z"};
            return Line(invalid ? pick(Wrong) : pick(Valid));
        }
        case Question::FilmPosition:
            return Line(position(films.size()));
        case Question::MemberPosition:
            return Line(position(members.size()));
        case Question::MemberName: {
            // An existing name in changed case tries whether the program takes it for the same
            // member.
            if (!members.empty() && choices_.Below(5) == 0) {
                const std::string name = GetMemberName(*pick(members)).Text();
                return Line(choices_.Below(2) == 0 ? LowerCase(name) : UpCaseText(name));
            }
            std::string name = "Clan " + std::to_string(choices_.Below(40));
            if (choices_.Below(6) == 0) {
                // The prefix has 24 characters, so the name always exceeds the 20 that a member's
                // name may have.
                name = "Veoma Dugacko Ime Clana " + name;
            }
            return Line(invalid ? "" : name);
        }
        case Question::NewCard:
            return Line(cardText(false));
        case Question::Card:
            return Line(cardText(true));
        case Question::RentTitle: {
            // Films on the shelf are gathered first, so that most answers can lead to a rental.
            // The rest name any film, perhaps one already out, or a title that may not exist.
            std::vector<const Film*> onShelf;
            for (const Film* film : films) {
                if (GetFilmStatus(*film) == FilmStatus::OnShelf) {
                    onShelf.push_back(film);
                }
            }
            if ((finishing || choices_.Below(3) != 0) && !onShelf.empty()) {
                const std::string title = GetFilmTitle(*pick(onShelf)).Text();
                return Line(choices_.Below(3) == 0 ? LowerCase(title) : title);
            }
            if (!finishing && !films.empty() && choices_.Below(2) == 0) {
                return Line(existingTitle());
            }
            return Line(invalid ? "" : newTitle());
        }
        case Question::YesNo: {
            // Always no once the work is to end; otherwise the chain of further cassettes could go
            // on. Before that, 3 of the 8 valid answers say yes.
            if (finishing) {
                return Line("N");
            }
            static constexpr std::array Valid{"D", "d", "N", "n", "ne", "Da", "N", "n"};
            static constexpr std::array Wrong{"x", "", "1", " N"};
            return Line(invalid ? pick(Wrong) : pick(Valid));
        }
    }
    // Each case above returns, so no listed question gets here.
    return Line("");
}

}  // namespace videoklub::test
