// What must hold of the club in memory after every command, whatever the operator typed: the
// film table compact and within its 30 slots, no catalogue number, film title or card number
// twice (unless the files held it so), names within 20 characters, and every cassette a rental
// put out named by some member's titles.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"

namespace videoklub::test {

class ClubInvariants {
  public:
    // Takes what the club holds now (just loaded) as its start: what it held then is allowed
    // to stay so (duplicates, gaps between films, cassettes out).
    ClubInvariants(const FilmTable& films, const MemberList& members);

    // The invariants that do not hold, one line each; empty when all hold. Each call also
    // notes the cassettes out now, so that a later call asks only of cassettes put out since
    // that their titles stand with a member (a member deleted with cassettes out leaves them
    // out, named by nobody).
    std::vector<std::string> Check(const FilmTable& films, const MemberList& members);

    int Checks() const { return checks_; }

  private:
    bool startedCompact_ = true;
    std::set<std::string> loadedDuplicateNumbers_;
    std::set<std::string> loadedDuplicateTitles_;
    std::set<int> loadedDuplicateCards_;
    // Titles of the films out (status Z) at the last check.
    std::set<std::string> outBefore_;
    int checks_ = 0;
};

// The fields of every film of the table and every member of the list as one text, for comparing
// a club with the club loaded back from its saved files. `reversed` lists the members tail
// first, as a load of the saved list gives them.
std::string DescribeFilms(const FilmTable& films);
std::string DescribeMembers(const MemberList& members, bool reversed = false);

}  // namespace videoklub::test
