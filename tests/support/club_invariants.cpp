/*
 * Judges a club in memory against the state recorded when the checker was built, and writes clubs
 * out as text. The helpers flatten the film table and the linked member list into vectors and
 * sets. The constructor keeps what they give at the start; Check takes them afresh and reports
 * what the start does not excuse. Of that state only the titles out are replaced by Check, so its
 * answer depends on the call before it.
 */
#include "support/club_invariants.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "films/film.h"
#include "members/member.h"

namespace videoklub::test {
namespace {

// A slot counts as a film when its title is not empty, wherever it stands, so films behind a gap
// are found too. The pointers lead into the caller's table.
std::vector<const Film*> FilmsOf(const FilmTable& films) {
    std::vector<const Film*> found;
    for (const Film& film : films) {
        if (!GetFilmTitle(film).Empty()) {
            found.push_back(&film);
        }
    }
    return found;
}

// With a count of 2, slots 0 and 1 must have titles and every slot from 2 on must have none. A
// negative count becomes a huge one in the cast, so Check tests the range of the count on its own.
bool IsCompact(const FilmTable& films) {
    const auto count = static_cast<std::size_t>(CountFilms(films));
    for (std::size_t slot = 0; slot < films.size(); ++slot) {
        if (GetFilmTitle(films[slot]).Empty() != (slot >= count)) {
            return false;
        }
    }
    return true;
}

// A value enters the set when its second occurrence is counted, so a, b, a, a gives just a. The
// comparison is exact, letter case included.
template <typename Key>
std::set<Key> Duplicates(const std::vector<Key>& values) {
    std::map<Key, int> seen;
    std::set<Key> twice;
    for (const Key& value : values) {
        if (++seen[value] == 2) {
            twice.insert(value);
        }
    }
    return twice;
}

// A film with a title but no catalogue number adds an empty text, so two such films count as
// duplicates.
std::vector<std::string> NumbersOf(const FilmTable& films) {
    std::vector<std::string> numbers;
    for (const Film* film : FilmsOf(films)) {
        numbers.push_back(GetFilmCatalogueNumber(*film).Text());
    }
    return numbers;
}

std::vector<std::string> TitlesOf(const FilmTable& films) {
    std::vector<std::string> titles;
    for (const Film* film : FilmsOf(films)) {
        titles.push_back(GetFilmTitle(*film).Text());
    }
    return titles;
}

std::vector<int> CardsOf(const MemberList& members) {
    std::vector<int> cards;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        cards.push_back(GetCardNumber(node->member));
    }
    return cards;
}

// The key is the title and not the slot, so a film that moves to another slot stays the same
// entry.
std::set<std::string> OutTitles(const FilmTable& films) {
    std::set<std::string> out;
    for (const Film* film : FilmsOf(films)) {
        if (GetFilmStatus(*film) == FilmStatus::RentedOut) {
            out.insert(GetFilmTitle(*film).Text());
        }
    }
    return out;
}

// Empty slots put an empty text in the set. That does no harm, since OutTitles takes only films
// with a title.
std::set<std::string> HeldTitles(const MemberList& members) {
    std::set<std::string> held;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        RentedTitles titles;
        GetRentedTitles(node->member, titles);
        for (const RentedTitle& title : titles.slots) {
            held.insert(title.Text());
        }
    }
    return held;
}

// The backslash is escaped too, as \x5c, so a backslash in the result always begins an escape. The
// cast to unsigned char keeps a byte such as 0x82 from turning negative.
std::string Printable(const std::string& text) {
    std::ostringstream out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 0x7F && c != '\\') {
            out << c;
        } else {
            out << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
        }
    }
    return out.str();
}

// The status is written as a number, so an unprintable one shows as well. Every title slot is
// written, an empty one as [], so the same title in another slot gives another text.
void DescribeMember(std::ostringstream& out, const Member& member) {
    RentedTitles titles;
    GetRentedTitles(member, titles);
    RentalDate date;
    GetRentalDate(member, date);
    out << "[" << Printable(GetMemberName(member).Text()) << "] card " << GetCardNumber(member)
        << " date " << date.day << "/" << date.month << "/" << date.year << " status "
        << static_cast<int>(static_cast<unsigned char>(GetMemberStatus(member))) << " titles";
    for (const RentedTitle& title : titles.slots) {
        out << " [" << Printable(title.Text()) << "]";
    }
    out << "\n";
}

}  // namespace

// Duplicates are remembered by value: one present at the start is excused for good, while any
// other value that becomes double later is a fault.
ClubInvariants::ClubInvariants(const FilmTable& films, const MemberList& members)
    : startedCompact_(IsCompact(films)),
      loadedDuplicateNumbers_(Duplicates(NumbersOf(films))),
      loadedDuplicateTitles_(Duplicates(TitlesOf(films))),
      loadedDuplicateCards_(Duplicates(CardsOf(members))),
      outBefore_(OutTitles(films)) {}

std::vector<std::string> ClubInvariants::Check(const FilmTable& films, const MemberList& members) {
    ++checks_;
    std::vector<std::string> faults;
    const int count = CountFilms(films);
    if (count < 0 || count > static_cast<int>(FilmTableSize)) {
        faults.push_back("CountFilms is " + std::to_string(count));
    }
    // A table that had gaps at the start is not asked to be compact later, even if its gaps have
    // closed since.
    if (startedCompact_ && !IsCompact(films)) {
        faults.push_back("the film table is not compact: films stand after an empty slot");
    }
    for (const std::string& number : Duplicates(NumbersOf(films))) {
        if (!loadedDuplicateNumbers_.contains(number)) {
            faults.push_back("two films with the catalogue number [" + Printable(number) + "]");
        }
    }
    for (const std::string& title : Duplicates(TitlesOf(films))) {
        if (!loadedDuplicateTitles_.contains(title)) {
            faults.push_back("two films with the title [" + Printable(title) + "]");
        }
    }
    for (const int card : Duplicates(CardsOf(members))) {
        if (!loadedDuplicateCards_.contains(card)) {
            faults.push_back("two members with the card number " + std::to_string(card));
        }
    }
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        if (GetMemberName(node->member).Length() > MemberNameCapacity) {
            faults.push_back("a name of more than 20 characters");
        }
    }
    const std::set<std::string> out = OutTitles(films);
    const std::set<std::string> held = HeldTitles(members);
    for (const std::string& title : out) {
        // A film that came back drops out of outBefore_ at the next check, so when it is rented
        // again its title must once more stand with a member.
        if (!outBefore_.contains(title) && !held.contains(title)) {
            faults.push_back("the film [" + Printable(title) +
                             "] went out with no member holding its title");
        }
    }
    // Replaced only after the comparison above; earlier, no title would ever look newly out.
    outBefore_ = out;
    return faults;
}

// Empty slots are written too, so whatever their other fields hold takes part in a comparison.
std::string DescribeFilms(const FilmTable& films) {
    std::ostringstream out;
    for (std::size_t slot = 0; slot < films.size(); ++slot) {
        const Film& film = films[slot];
        out << slot + 1 << ": [" << Printable(GetFilmTitle(film).Text()) << "] ["
            << Printable(GetFilmActors(film).Text()) << "] genre "
            << static_cast<int>(static_cast<unsigned char>(GetFilmGenre(film))) << " status "
            << static_cast<int>(static_cast<unsigned char>(GetFilmStatus(film))) << " ["
            << Printable(GetFilmCatalogueNumber(film).Text()) << "]\n";
    }
    return out.str();
}

std::string DescribeMembers(const MemberList& members, bool reversed) {
    std::vector<const Member*> all;
    for (const MemberNode* node = members.head; node != nullptr; node = node->next) {
        all.push_back(&node->member);
    }
    // The nodes are walked by next alone, so the order is turned on the collected pointers and the
    // list itself stays as it is.
    if (reversed) {
        std::reverse(all.begin(), all.end());
    }
    std::ostringstream out;
    for (const Member* member : all) {
        DescribeMember(out, *member);
    }
    return out.str();
}

}  // namespace videoklub::test
