/*
 * Turns what a command did to the club into journal steps, and turns such steps back into changes
 * of a loaded club. Film changes are found by comparing the table with a snapshot, member changes
 * by reading the watch that the list fills. StartJournal sets both baselines, CommandSteps moves
 * them on after each command, and ApplySteps replays the steps in their order.
 */
#include "shell/club_journal.h"

#include <array>
#include <cstdint>

#include "films/film_file.h"
#include "members/member_file.h"

namespace videoklub {
namespace {

std::vector<std::uint8_t> FilmRecord(const Film& film) {
    std::array<std::uint8_t, FilmRecordSize> record;
    EncodeFilmRecord(film, record);
    return {record.begin(), record.end()};
}

std::vector<std::uint8_t> MemberRecord(const Member& member) {
    std::array<std::uint8_t, MemberRecordSize> record;
    EncodeMemberRecord(member, record);
    return {record.begin(), record.end()};
}

}  // namespace

void StartJournal(ClubJournal& journal, const FilmTable& films, MemberList& members,
                  const std::optional<FileIdentity>& filmFile,
                  const std::optional<FileIdentity>& memberFile) {
    journal.films = films;
    journal.watch.Clear();
    journal.changingCommands = 0;
    // The list keeps a pointer into the journal, so the journal must stay where it is for as long
    // as the list may use it.
    members.watch = &journal.watch;
    if (filmFile && memberFile) {
        journal.file.Begin(*filmFile, *memberFile);
    }
}

std::vector<JournalStep> CommandSteps(ClubJournal& journal, const FilmTable& films) {
    std::vector<JournalStep> steps;
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        if (!(films[slot] == journal.films[slot])) {
            // Slots are journaled from 1: a change at index 0 is written as 1, and ApplySteps
            // takes the 1 off again.
            steps.push_back({JournalStep::Kind::FilmSlot, static_cast<std::uint32_t>(slot + 1),
                             FilmRecord(films[slot])});
        }
    }
    for (const MemberListWatch::Step& step : journal.watch.steps) {
        if (step.pushed) {
            steps.push_back({JournalStep::Kind::MemberPushed, 0, MemberRecord(step.member)});
        } else {
            steps.push_back({JournalStep::Kind::MemberHeadRemoved, 0, {}});
        }
    }
    // ApplySteps looks these positions up after the pushes and removals above, so each must count
    // from the head of the list as the command left it.
    for (const MemberListWatch::HandedOut& entry : journal.watch.handedOut) {
        std::vector<std::uint8_t> now = MemberRecord(entry.node->member);
        // A member that was only looked at encodes to the same bytes and gives no step.
        if (now != MemberRecord(entry.before)) {
            steps.push_back({JournalStep::Kind::MemberChanged, entry.position, std::move(now)});
        }
    }
    // Both baselines move together; otherwise the next command would journal these changes again.
    journal.films = films;
    journal.watch.Clear();
    return steps;
}

void JournalCommand(ClubJournal& journal, const FilmTable& films) {
    const std::vector<JournalStep> steps = CommandSteps(journal, films);
    if (!steps.empty()) {
        ++journal.changingCommands;
        journal.file.Append(JournalEntryKind::Command, EncodeJournalSteps(steps));
    }
}

bool ApplySteps(std::span<const JournalStep> steps, FilmTable* films, MemberList* members) {
    for (const JournalStep& step : steps) {
        const bool filmStep = step.kind == JournalStep::Kind::FilmSlot;
        if (filmStep && films != nullptr) {
            // Checked before use: 0 would give an index outside the table, and the fixed-size span
            // below needs exactly that many bytes.
            if (step.where < 1 || step.where > FilmTableSize ||
                step.record.size() != FilmRecordSize) {
                return false;
            }
            DecodeFilmRecord(std::span<const std::uint8_t, FilmRecordSize>(step.record),
                             (*films)[step.where - 1]);
        }
        if (filmStep || members == nullptr) {
            continue;
        }
        const bool takesRecord = step.kind != JournalStep::Kind::MemberHeadRemoved;
        if (takesRecord && step.record.size() != MemberRecordSize) {
            return false;
        }
        // Called only for the kinds whose size was checked above; a head removal carries an empty
        // record.
        const auto record = [&] {
            return std::span<const std::uint8_t, MemberRecordSize>(step.record.data(),
                                                                   MemberRecordSize);
        };
        switch (step.kind) {
            case JournalStep::Kind::MemberPushed: {
                OwnedMemberNode node = NewMemberNode();
                DecodeMemberRecord(record(), node->member);
                PushMember(*members, std::move(node));
                break;
            }
            case JournalStep::Kind::MemberHeadRemoved:
                if (members->head == nullptr) {
                    return false;
                }
                RemoveFirstMember(*members);
                break;
            case JournalStep::Kind::MemberChanged: {
                MemberNode* node = MemberAtPosition(*members, step.where);
                if (node == nullptr) {
                    return false;
                }
                DecodeMemberRecord(record(), node->member);
                break;
            }
            case JournalStep::Kind::FilmSlot:
                break;
        }
    }
    return true;
}

}  // namespace videoklub
