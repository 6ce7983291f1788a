// The three commands that move cassettes between the shelf and a member: renting, taking them
// back, and changing a member's data together with a fresh rental. They tie the catalogue and
// the register together by title alone.
#pragma once

#include "console/console.h"
#include "films/film_table.h"
#include "members/member_list.h"

namespace videoklub {

// Members menu key 4. Asks a membership-card number; a member with status D or blank rents films
// on the shelf by title until the operator answers N: each film rented becomes Z, the member gets
// today's date and status N, and at the end the member's ten titles are replaced by the titles
// rented in this run (all ten empty when none was). A card no member has, or a member with any
// other status, gets its message and nothing changes. At most ten films are rented in one run.
void RentCassettes(Console& console, FilmTable& films, MemberList& members);

// Members menu key 5. Asks a membership-card number and shows the member's card; a member with
// status N gives back every cassette at once: each film one of the member's titles names goes
// back on the shelf (S), every title is emptied, the date becomes 0/0/0 and the status D, and
// the card is shown again. A member with any other status is told it has no debt and is left
// as it is.
void ReturnCassettes(Console& console, FilmTable& films, MemberList& members);

// Members menu key 7. Picks a member by position from the head of the list (1 is the head) and
// shows its card; puts every film the member's titles name back on the shelf; takes a new name
// that no member bears yet (the member's own included, case ignored); then rents new films by
// title until the operator answers N, each with today's date and status N, and writes the
// new titles into the member's slots from slot 1. The card is shown again at the end. The
// membership-card number never changes.
void ChangeMember(Console& console, FilmTable& films, MemberList& members);

}  // namespace videoklub
