// The club's side of the session journal: after every command that changed the club, the
// records it left (the film slots it changed, the members it changed with their position from
// the head, the members pushed and the heads removed) become one entry; and at the next start
// the entries are applied to the club as loaded from the same files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"
#include "storage/journal_writer.h"

namespace videoklub {

struct ClubJournal {
    explicit ClubJournal(const std::string& folder = "") : file(folder) {}

    SessionJournal file;
    // What the members' look-ups handed out, pushed and removed since the last entry.
    MemberListWatch watch;
    // The table as the last entry (or the load) left it.
    FilmTable films{};
    // The commands of this session that changed the club, journaled or not.
    std::uint64_t changingCommands = 0;
};

// Starts the journal of a session on the club just loaded from the two files: their
// identities, as the loads took them, go into the journal's header, and the list is watched
// from now on. Without the identity of either file, the session runs without a journal.
void StartJournal(ClubJournal& journal, const FilmTable& films, MemberList& members,
                  const std::optional<FileIdentity>& filmFile,
                  const std::optional<FileIdentity>& memberFile);

// The steps that bring a club as the last entry left it to the club as it is now; empty when
// the command changed nothing. Empties the list's watch.
std::vector<JournalStep> CommandSteps(ClubJournal& journal, const FilmTable& films);

// Appends the entry of the command that has just ended, when it changed the club. A journal
// that cannot be written is given up for the session, without a word to the operator.
void JournalCommand(ClubJournal& journal, const FilmTable& films);

// Applies the steps of an entry to a club as loaded: the film steps to the table when one is
// given, the member steps to the list when one is given. False, the club part changed, when a
// step does not fit it (a position past the tail, a record of the wrong size): such a journal
// was not written on this club.
bool ApplySteps(std::span<const JournalStep> steps, FilmTable* films, MemberList* members);

}  // namespace videoklub
