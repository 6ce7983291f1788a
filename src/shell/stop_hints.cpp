#include "shell/stop_hints.h"

#include <pwd.h>

#include <cstring>
#include <string_view>
#include <vector>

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
        return std::string("user ") + found->pw_name + " (uid " + std::to_string(uid) + ")";
    }
    return "user " + std::to_string(uid);
}

struct NamedFile {
    std::string name;    // Filmovi.dat
    std::string folder;  // /srv/club
    bool isFilmFile;
};

NamedFile Name(const ProgramStop& stop) {
    auto [folder, name] = SplitPath(stop.file.path);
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
    std::string text =
        journal.commands == 1
            ? "; the journal " + journal.path +
                  " waits with 1 finished command that is not in the data files: the next "
                  "start applies it only when both data files hold the very bytes its session "
                  "started on, and any other file has it set aside, its work not saved"
            : "; the journal " + journal.path + " waits with " + std::to_string(journal.commands) +
                  " finished commands that are not in the data files: the next start applies "
                  "them only when both data files hold the very bytes their session started "
                  "on, and any other file has the journal set aside, its work not saved";
    if (context.backup) {
        text += context.backup->sameBytes
                    ? "; today's first backup " + context.backup->path + " holds the very bytes " +
                          "of " + file.name + " it was written on"
                    : "; today's first backup " + context.backup->path +
                          " holds other bytes than the " + file.name + " it was written on";
    }
    return text;
}

// What the next start does with the journal after a refused save, as a clause.
std::string JournalAfterRefusal(const HintContext& context) {
    if (!context.journal) {
        return context.changedNothing
                   ? "the session had changed nothing, so nothing of its work is lost"
                   : "no journal keeps the session's work, so it is lost";
    }
    const HintContext::Journal& journal = *context.journal;
    if (journal.next == HintContext::Journal::Next::Waits) {
        return journal.commands == 1
                   ? "the journal " + journal.path +
                         " keeps 1 finished command, which the next start saves only when both "
                         "data files hold the very bytes its session started on"
                   : "the journal " + journal.path + " keeps " + std::to_string(journal.commands) +
                         " finished commands, which the next start saves only when both data "
                         "files hold the very bytes their session started on";
    }
    if (journal.commands == 0) {
        return "the journal " + journal.path + " keeps this save, and the next start finishes it";
    }
    return journal.commands == 1
               ? "the journal " + journal.path +
                     " keeps the session's 1 finished command, and the next start finishes "
                     "this save with it"
               : "the journal " + journal.path + " keeps the session's " +
                     std::to_string(journal.commands) +
                     " finished commands, and the next start finishes this save with them";
}

std::string MissingFileHint(const NamedFile& file, const HintContext& context) {
    const std::string start = std::string(Prefix) + "there is no " + file.name + " in " +
                              file.folder + ", the folder videoklub was started in";
    // The films are loaded first, so a missing member file has the film file beside it.
    const bool otherThere = !file.isFilmFile || FolderHoldsDataFile(file.folder).value_or(false);
    const std::string journal = WaitingJournal(context, file);
    if (!journal.empty()) {
        // An empty file would have the journal set aside: only the club's own file is advised.
        return start + "; put the club's " + file.name + " back" + journal;
    }
    if (otherThere) {
        const char* empty = file.isFilmFile ? "an empty catalogue" : "an empty member register";
        return start + "; a club needs both data files: put the club's " + file.name +
               " back, or start " + empty + " with: touch " + file.name;
    }
    return start + "; start videoklub in a club's data folder, or make a club here: " +
           OwnCommand(DemoClubTool) + " " + ShellWord(file.folder) + " for a demo club, or touch " +
           std::string(FilmFileName) + " " + std::string(MemberFileName) + " for an empty one";
}

std::string AccessHintAlone(const ProgramStop& stop, const NamedFile& file) {
    if (CauseOf(stop.file) == StorageCause::LinkNotFollowed) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " is a symbolic link that videoklub does not follow: in a folder others may "
               "write, only a link of the user who runs videoklub or of the folder's owner is "
               "followed; replace it by the club's " +
               file.name + " or by a link of one of them";
    }
    // A data file merely deleted is written anew; these are the two ways a save can still lose
    // its way, each told as what the operator would see in the folder.
    if (CauseOf(stop.file) == StorageCause::LeadsElsewhere) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " was replaced by something else while videoklub ran (it now leads to another "
               "file than the one loaded at the start: a file put in its place, a link changed "
               "or a folder renamed), so nothing was written there; find out who changed the "
               "data folder and put the club's " +
               file.name + " back in its place before starting again";
    }
    if (CauseOf(stop.file) == StorageCause::LeadsNowhere) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " was deleted while videoklub ran, and the place where it was loaded from is "
               "gone too (a link removed, or a folder renamed or removed), so nothing was "
               "written; put the club's " +
               file.name + " and its folder back in their place before starting again";
    }
    if (CauseOf(stop.file) == StorageCause::LockFileNotOurs) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " is not a lock file videoklub can use (its permissions are not those the data "
               "file gives, a program that may only read holds a lock on it, or it is no "
               "ordinary file), and this user may not replace it (the system says: " +
               std::strerror(stop.file.systemError) +
               "); once no copy of videoklub works in the folder, have its owner remove it: rm " +
               ShellWord(file.folder + "/" + file.name);
    }
    if (stop.file.systemError == 0) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " is not an ordinary file (it is a folder, a named pipe or a device); the data "
               "files must be ordinary files: move it away and put the club's " +
               file.name + " in its place";
    }
    if (const long user = BorrowedUserOf(stop.file); user >= 0) {
        return std::string(Prefix) + file.name + " in " + file.folder +
               " cannot be opened for reading and writing by " + UserName(user) +
               ", whose identity videoklub took there (the system says: " +
               std::strerror(stop.file.systemError) +
               "): run by the super-user in a folder that belongs to another user, videoklub "
               "works as the folder's owner, so that no link or name the owner put there leads "
               "it anywhere the owner could not go; give " +
               UserName(user) +
               " read and write permission on both data files, or run videoklub as that user";
    }
    return std::string(Prefix) + file.name + " in " + file.folder +
           " cannot be opened for reading and writing (the system says: " +
           std::strerror(stop.file.systemError) +
           "); give the user who runs videoklub read and write permission on both data "
           "files and on their folder";
}

std::string AccessHint(const ProgramStop& stop, const NamedFile& file, const HintContext& context) {
    return AccessHintAlone(stop, file) + WaitingJournal(context, file);
}

std::string HeldHint(const ProgramStop& stop, const NamedFile& file) {
    const long holder = LockHolderOf(stop.file);
    const std::string copy =
        holder > 0 ? "another copy of videoklub (process " + std::to_string(holder) + ")"
                   : std::string("another copy of videoklub");
    return std::string(Prefix) + copy + " is working in " + file.folder + " and holds " +
           file.name +
           "; only one copy at a time works on a data folder: end the work there "
           "(key 3 of its main menu) and start this one again";
}

std::string CutShortHint(const ProgramStop& stop, const NamedFile& file,
                         const HintContext& context) {
    const std::string where =
        stop.file.record > 0 ? " inside record " + std::to_string(stop.file.record) : "";
    return std::string(Prefix) + file.name + " in " + file.folder + " is cut short: it ends" +
           where + ", so it is not a whole data file; nothing was changed: put back a whole " +
           "copy of " + file.name + " (from a backup) and start again" +
           WaitingJournal(context, file);
}

std::string RefusedSaveHint(const ProgramStop& stop, const NamedFile& file,
                            const HintContext& context) {
    std::string state;
    if (stop.file.previousWhole) {
        state = file.name + " still holds what it held before this save";
    } else if (context.journal) {
        state = file.name + " is written in part, and the journal holds what it is to hold";
    } else {
        state = file.name + " may no longer hold what it held before (keep a copy of it)";
    }
    const std::string other = file.isFilmFile ? std::string(MemberFileName) + " was not written"
                              : context.filmsSaved ? std::string(FilmFileName) + " was saved"
                                                   : std::string(FilmFileName) + " was not written";
    return std::string(Prefix) + "the disk or the file size limit refused the save of " +
           file.name + " in " + file.folder + "; " + state + ", and " + other + "; " +
           JournalAfterRefusal(context) +
           ": make room on the disk or raise the file size limit (ulimit -f) and start again";
}

// The end of work's own record in the journal, refused before either file was written.
std::string RefusedJournalHint(const HintContext& context) {
    return std::string(Prefix) +
           "the disk or the file size limit refused the journal's record of the end of work, so "
           "neither data file was written; " +
           JournalAfterRefusal(context) +
           ": make room on the disk or raise the file size limit (ulimit -f) and start again";
}

}  // namespace

std::string StopHint(const ProgramStop& stop, const HintContext& context) {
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
