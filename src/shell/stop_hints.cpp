#include "shell/stop_hints.h"

#include <pwd.h>

#include <string_view>
#include <vector>

#include "base/messages.h"
#include "storage/data_file_names.h"
#include "storage/journal_format.h"
#include "storage/own_commands.h"
#include "storage/record_file.h"
#include "storage/storage_stops.h"

namespace videoklub {
namespace {

constexpr std::string_view Prefix = "videoklub: ";
// The hint names the tool so that it runs where the reader stands (own_commands.h).
constexpr std::string_view DemoClubTool = "videoklub_make_demo_club";

// A user as the hint names them: "user NAME (uid N)", or "user N" when the system knows no
// name.
std::string UserName(long uid) {
    std::vector<char> text(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, text.data(), text.size(), &found) == 0 &&
        found != nullptr) {
        // TRANSLATORS: a user's name and number.
        return Filled(Translated("user %s (uid %s)"), {found->pw_name, std::to_string(uid)});
    }
    // TRANSLATORS: a user's number, when the system knows no name for it.
    return Filled(Translated("user %s"), {std::to_string(uid)});
}

struct NamedFile {
    std::string name;    // Filmovi.dat
    std::string folder;  // /srv/club
    bool isFilmFile;
};

// The film file is recognised by the segment of the stop's code location, not by its name, so the
// letter case of the name on disk does not matter.
NamedFile Name(const ProgramStop& stop) {
    auto [folder, name] = SplitPath(stop.file.path);
    // SplitPath leaves the slash on the folder: /srv/club/Filmovi.dat gives /srv/club/, shown as
    // /srv/club. The root is one character long and keeps its slash; without it the folder would
    // be empty and turn into "." below.
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return NamedFile{name, folder.empty() ? std::string(".") : folder,
                     stop.location.segment == FilmFileId};
}

// "; the journal ... waits ...": what a waiting journal asks of the files, so that no step the
// hint advises throws its work away. Empty when no journal waits.
std::string WaitingJournal(const HintContext& context, const NamedFile& file) {
    if (!context.journal || context.journal->next != HintContext::Journal::Next::Waits) {
        return "";
    }
    const HintContext::Journal& journal = *context.journal;
    // TRANSLATORS: the journal's path and the number of commands; a clause of a hint.
    std::string text =
        "; " + Filled(TranslatedPlural(
                          "the journal %s waits with %s finished command that is not in the data "
                          "files: the next start applies it only when both data files hold the "
                          "very bytes its session started on, and any other file has it set "
                          "aside, its work not saved",
                          "the journal %s waits with %s finished commands that are not in the data "
                          "files: the next start applies them only when both data files hold the "
                          "very bytes their session started on, and any other file has the "
                          "journal set aside, its work not saved",
                          journal.commands),
                      {journal.path, std::to_string(journal.commands)});
    if (context.backup) {
        // TRANSLATORS: the backup's path and the data file's name; a clause of a hint.
        text += "; " + Filled(context.backup->sameBytes
                                  ? Translated("today's first backup %s holds the very bytes of %s "
                                               "it was written on")
                                  : Translated("today's first backup %s holds other bytes than the "
                                               "%s it was written on"),
                              {context.backup->path, file.name});
    }
    return text;
}

// What the next start does with the journal after a refused save, as a clause.
std::string JournalAfterRefusal(const HintContext& context) {
    if (!context.journal) {
        return context.changedNothing
                   ? Translated("the session had changed nothing, so nothing of its work is lost")
                   : Translated("no journal keeps the session's work, so it is lost");
    }
    const HintContext::Journal& journal = *context.journal;
    const std::string commands = std::to_string(journal.commands);
    // TRANSLATORS: the journal's path and the number of commands; a clause of a hint.
    if (journal.next == HintContext::Journal::Next::Waits) {
        return Filled(TranslatedPlural("the journal %s keeps %s finished command, which the next "
                                       "start saves only when both data files hold the very bytes "
                                       "its session started on",
                                       "the journal %s keeps %s finished commands, which the next "
                                       "start saves only when both data files hold the very bytes "
                                       "their session started on",
                                       journal.commands),
                      {journal.path, commands});
    }
    if (journal.commands == 0) {
        return Filled(Translated("the journal %s keeps this save, and the next start finishes it"),
                      {journal.path});
    }
    return Filled(TranslatedPlural("the journal %s keeps the session's %s finished command, and "
                                   "the next start finishes this save with it",
                                   "the journal %s keeps the session's %s finished commands, and "
                                   "the next start finishes this save with them",
                                   journal.commands),
                  {journal.path, commands});
}

std::string MissingFileHint(const NamedFile& file, const HintContext& context) {
    // The films are loaded first, so a missing member file has the film file beside it.
    const bool otherThere = !file.isFilmFile || FolderHoldsDataFile(file.folder).value_or(false);
    const std::string journal = WaitingJournal(context, file);
    // TRANSLATORS: the data file's name and its folder, then the name again; the hints below
    // name the commands to run as they are typed.
    if (!journal.empty()) {
        // An empty file would have the journal set aside: only the club's own file is advised.
        return std::string(Prefix) +
               Filled(Translated("there is no %s in %s, the folder videoklub was started in; put "
                                 "the club's %s back"),
                      {file.name, file.folder, file.name}) +
               journal;
    }
    if (otherThere) {
        return std::string(Prefix) +
               Filled(file.isFilmFile
                          ? Translated("there is no %s in %s, the folder videoklub was started in; "
                                       "a club needs both data files: put the club's %s back, or "
                                       "start an empty catalogue with: touch %s")
                          : Translated("there is no %s in %s, the folder videoklub was started in; "
                                       "a club needs both data files: put the club's %s back, or "
                                       "start an empty member register with: touch %s"),
                      {file.name, file.folder, file.name, file.name});
    }
    // TRANSLATORS: the data file and its folder, the demo-club tool as it runs where the reader
    // stands and the folder as a shell takes it, and the two data files' names.
    return std::string(Prefix) +
           Filled(Translated("there is no %s in %s, the folder videoklub was started in; start "
                             "videoklub in a club's data folder, or make a club here: %s %s for a "
                             "demo club, or touch %s %s for an empty one"),
                  {file.name, file.folder, OwnCommand(DemoClubTool), ShellWord(file.folder),
                   FilmFileName, MemberFileName});
}

std::string AccessHintAlone(const ProgramStop& stop, const NamedFile& file) {
    // TRANSLATORS: the data file's name and its folder, then the name again.
    if (CauseOf(stop.file) == StorageCause::LinkNotFollowed) {
        return std::string(Prefix) +
               Filled(Translated("%s in %s is a symbolic link that videoklub does not follow: in "
                                 "a folder others may write, only a link of the user who runs "
                                 "videoklub or of the folder's owner is followed; replace it by "
                                 "the club's %s or by a link of one of them"),
                      {file.name, file.folder, file.name});
    }
    // A data file merely deleted is written anew; these are the two ways a save can still lose
    // its way, each told as what the operator would see in the folder.
    if (CauseOf(stop.file) == StorageCause::LeadsElsewhere) {
        return std::string(Prefix) +
               Filled(Translated("%s in %s was replaced by something else while videoklub ran (it "
                                 "now leads to another file than the one loaded at the start: a "
                                 "file put in its place, a link changed or a folder renamed), so "
                                 "nothing was written there; find out who changed the data folder "
                                 "and put the club's %s back in its place before starting again"),
                      {file.name, file.folder, file.name});
    }
    if (CauseOf(stop.file) == StorageCause::LeadsNowhere) {
        return std::string(Prefix) +
               Filled(Translated("%s in %s was deleted while videoklub ran, and the place where it "
                                 "was loaded from is gone too (a link removed, or a folder renamed "
                                 "or removed), so nothing was written; put the club's %s and its "
                                 "folder back in their place before starting again"),
                      {file.name, file.folder, file.name});
    }
    if (CauseOf(stop.file) == StorageCause::LockFileNotOurs) {
        // TRANSLATORS: the lock file's name and its folder, what the system says, and the
        // command that removes the lock file.
        return std::string(Prefix) +
               Filled(Translated("%s in %s is not a lock file videoklub can use (its permissions "
                                 "are not those the data file gives, a program that may only read "
                                 "holds a lock on it, or it is no ordinary file), and this user "
                                 "may not replace it (the system says: %s); once no copy of "
                                 "videoklub works in the folder, have its owner remove it: rm %s"),
                      {file.name, file.folder, SystemErrorText(stop.file.systemError),
                       ShellWord(file.folder + "/" + file.name)});
    }
    if (stop.file.systemError == 0) {
        return std::string(Prefix) +
               Filled(Translated("%s in %s is not an ordinary file (it is a folder, a named pipe "
                                 "or a device); the data files must be ordinary files: move it "
                                 "away and put the club's %s in its place"),
                      {file.name, file.folder, file.name});
    }
    if (const long user = BorrowedUserOf(stop.file); user >= 0) {
        // TRANSLATORS: the data file's name and its folder, the user whose identity the program
        // took, what the system says, and that user again.
        return std::string(Prefix) +
               Filled(Translated("%s in %s cannot be opened for reading and writing by %s, whose "
                                 "identity videoklub took there (the system says: %s): run by the "
                                 "super-user in a folder that belongs to another user, videoklub "
                                 "works as the folder's owner, so that no link or name the owner "
                                 "put there leads it anywhere the owner could not go; give %s read "
                                 "and write permission on both data files, or run videoklub as "
                                 "that user"),
                      {file.name, file.folder, UserName(user),
                       SystemErrorText(stop.file.systemError), UserName(user)});
    }
    // TRANSLATORS: the data file's name, its folder, and what the system says of the error.
    return std::string(Prefix) +
           Filled(Translated("%s in %s cannot be opened for reading and writing (the system says: "
                             "%s); give the user who runs videoklub read and write permission on "
                             "both data files and on their folder"),
                  {file.name, file.folder, SystemErrorText(stop.file.systemError)});
}

std::string AccessHint(const ProgramStop& stop, const NamedFile& file, const HintContext& context) {
    return AccessHintAlone(stop, file) + WaitingJournal(context, file);
}

std::string HeldHint(const ProgramStop& stop, const NamedFile& file) {
    const long holder = LockHolderOf(stop.file);
    if (holder > 0) {
        // TRANSLATORS: the other copy's process number, the folder, and the data file's name.
        return std::string(Prefix) +
               Filled(Translated("another copy of videoklub (process %s) is working in %s and "
                                 "holds %s; only one copy at a time works on a data folder: end "
                                 "the work there (key 3 of its main menu) and start this one "
                                 "again"),
                      {std::to_string(holder), file.folder, file.name});
    }
    // TRANSLATORS: the folder, and the data file's name.
    return std::string(Prefix) +
           Filled(Translated("another copy of videoklub is working in %s and holds %s; only one "
                             "copy at a time works on a data folder: end the work there (key 3 "
                             "of its main menu) and start this one again"),
                  {file.folder, file.name});
}

std::string CutShortHint(const ProgramStop& stop, const NamedFile& file,
                         const HintContext& context) {
    // TRANSLATORS: the data file's name and its folder, the record it ends in, and the name
    // again.
    const std::string hint =
        stop.file.record > 0
            ? Filled(Translated("%s in %s is cut short: it ends inside record %s, so it is not a "
                                "whole data file; nothing was changed: put back a whole copy of %s "
                                "(from a backup) and start again"),
                     {file.name, file.folder, std::to_string(stop.file.record), file.name})
            : Filled(Translated("%s in %s is cut short: it ends, so it is not a whole data file; "
                                "nothing was changed: put back a whole copy of %s (from a backup) "
                                "and start again"),
                     {file.name, file.folder, file.name});
    return std::string(Prefix) + hint + WaitingJournal(context, file);
}

std::string RefusedSaveHint(const ProgramStop& stop, const NamedFile& file,
                            const HintContext& context) {
    // TRANSLATORS: each of these names a data file; a clause of the hint below.
    std::string state;
    if (stop.file.previousWhole) {
        state = Filled(Translated("%s still holds what it held before this save"), {file.name});
    } else if (context.journal) {
        state =
            Filled(Translated("%s is written in part, and the journal holds what it is to hold"),
                   {file.name});
    } else {
        state = Filled(Translated("%s may no longer hold what it held before (keep a copy of it)"),
                       {file.name});
    }
    const std::string other =
        file.isFilmFile      ? Filled(Translated("%s was not written"), {MemberFileName})
        : context.filmsSaved ? Filled(Translated("%s was saved"), {FilmFileName})
                             : Filled(Translated("%s was not written"), {FilmFileName});
    // TRANSLATORS: the data file's name and its folder, then three clauses: what the file holds
    // now, what became of the other file, and what the journal keeps.
    return std::string(Prefix) +
           Filled(Translated("the disk or the file size limit refused the save of %s in %s; %s, "
                             "and %s; %s: make room on the disk or raise the file size limit "
                             "(ulimit -f) and start again"),
                  {file.name, file.folder, state, other, JournalAfterRefusal(context)});
}

// The end of work's own record in the journal, refused before either file was written.
std::string RefusedJournalHint(const HintContext& context) {
    // TRANSLATORS: the clause names what the journal keeps.
    return std::string(Prefix) +
           Filled(Translated("the disk or the file size limit refused the journal's record of the "
                             "end of work, so neither data file was written; %s: make room on the "
                             "disk or raise the file size limit (ulimit -f) and start again"),
                  {JournalAfterRefusal(context)});
}

std::string JournalWaitsHint(const ProgramStop& stop, const NamedFile& file) {
    const std::string journal = file.folder + "/" + std::string(JournalFileName);
    const std::string said = SystemErrorText(stop.file.systemError);
    if (stop.location.segment == JournalFileId) {
        // TRANSLATORS: the journal's path, and what the system said.
        return std::string(Prefix) +
               Filled(Translated("the journal of an earlier session waits in %s, left as it "
                                 "was: reading it failed (the system says: %s), so nothing was "
                                 "changed; mend the cause (room on the disk, fewer open files, "
                                 "the disk itself) and start again, and the journal is applied "
                                 "then: do not remove it, it holds that session's work"),
                      {journal, said});
    }
    // TRANSLATORS: the journal's path, the data file's name, and what the system said.
    return std::string(Prefix) +
           Filled(Translated("the journal of an earlier session waits in %s, left as it was: "
                             "reading %s to check it against the files failed (the system "
                             "says: %s), so nothing was changed; mend the cause (room on the "
                             "disk, fewer open files, the disk itself) and start again, and the "
                             "journal is applied then: do not remove it, it holds that "
                             "session's work"),
                  {journal, file.name, said});
}

}  // namespace

std::string StopHint(const ProgramStop& stop, const HintContext& context) {
    if (CauseOf(stop.file) == StorageCause::JournalWaits && !stop.file.path.empty()) {
        return JournalWaitsHint(stop, Name(stop));
    }
    if (stop.location.segment == JournalFileId && stop.status == IncompleteWriteError) {
        return RefusedJournalHint(context);
    }
    if (stop.file.path.empty()) {
        return "";
    }
    const NamedFile file = Name(stop);
    switch (stop.status) {
        case FileNotFoundError:
            return stop.location.offset == OpenForReadingStep ? MissingFileHint(file, context) : "";
        case AccessDeniedError:
            return AccessHint(stop, file, context);
        case SharingViolationError:
            return HeldHint(stop, file);
        case ShortReadError:
            return CutShortHint(stop, file, context);
        case IncompleteWriteError:
            return RefusedSaveHint(stop, file, context);
        default:
            return "";
    }
}

}  // namespace videoklub
