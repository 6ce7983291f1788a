/*
 * Answers a reader's questions about a data file by first following its name with FindDataFile,
 * then working on the descriptors and status that walk returned. An error of 0 does not yet mean a
 * file was found, so callers check the file's descriptor as well. Nothing is remembered between
 * calls, so two calls may see different files under one name. The journal's place is built from
 * both data files and then handed to ReadJournal.
 */
#include "storage/claim_query.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/stops.h"
#include "storage/data_file_names.h"
#include "storage/folder_paths.h"
#include "storage/path_walk.h"
#include "storage/record_file.h"
#include "storage/storage_stops.h"

namespace videoklub {

FoundDataFile FindDataFile(const std::string& name) {
    FoundDataFile found;
    const Folder dataFolder = Folder::OpenDataFolderOf(name);
    if (!dataFolder.Valid()) {
        found.error = errno;
        return found;
    }
    const FolderIdentity& identity = dataFolder.Identity();
    IdentityScope scope(identity);
    PathEnd end;
    found.error = FollowName(dataFolder.Fd(), SplitPath(name).second, identity, end);
    if (found.error != 0) {
        return found;
    }
    found.folder = Folder(std::move(end.folder), end.folderReadable, end.folderStatus, identity);
    found.file = std::move(end.file);
    found.status = end.fileStatus;
    found.folder.SetDataFile(found.file.Get());
    return found;
}

bool ClaimedByRunningProgram(const std::string& name) {
    const FoundDataFile found = FindDataFile(name);
    // Only an ordinary file is opened: opening a device may already do something to it.
    if (found.error != 0 || !found.file.Valid() || !S_ISREG(found.status.st_mode)) {
        return false;
    }
    // The scope inside FindDataFile ended with that call, so the identity is taken up again for
    // the reopening.
    IdentityScope scope(found.folder.Identity());
    const UniqueFd fd(ReopenFile(found.file.Get(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        return false;
    }
    // Asks whether a write lock of the whole file could be had; a claim stands in its way.
    struct flock lock {};
    // Asking for a write lock makes a read lock count as a conflict too, and a descriptor open
    // only for reading may ask.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // A length of 0 reaches to the end of the file, however far it grows.
    lock.l_len = 0;
    // The call overwrites lock with a conflicting lock, or sets its type to F_UNLCK when there is
    // none, so a type left at F_WRLCK also means claimed.
    return ::fcntl(fd.Get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::optional<FileStamp> StampOf(const std::string& name) {
    const FoundDataFile found = FindDataFile(name);
    if (found.error != 0 || !found.file.Valid()) {
        return std::nullopt;
    }
    const struct stat& status = found.status;
    // The values are matched to the stamp's fields by position alone, so their order must follow
    // FileStamp.
    return FileStamp{status.st_dev,         status.st_ino,          status.st_size,
                     status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                     status.st_ctim.tv_nsec};
}

ReadersJournalPlace FindReadersJournalPlace(const std::string& filmName,
                                            const std::string& memberName) {
    ReadersJournalPlace place;
    place.members = FindDataFile(memberName);
    const FoundDataFile& members = place.members;
    if (members.error != 0 || !members.folder.Valid()) {
        return place;
    }
    if (members.file.Valid() && S_ISREG(members.status.st_mode)) {
        place.dataFileBytes += static_cast<std::uint64_t>(members.status.st_size);
    }
    const FoundDataFile films = FindDataFile(filmName);
    // A film file that is missing or refused does not end the search; it adds nothing to the
    // bound. With 2000 bytes of members and no film file, the bound is 2000.
    if (films.error == 0 && films.file.Valid() && S_ISREG(films.status.st_mode)) {
        place.dataFileBytes += static_cast<std::uint64_t>(films.status.st_size);
    }
    // The journal lies in the folder of the member file's name (file_claim.h, NamedFolder).
    const Folder named = Folder::OpenDataFolderOf(memberName);
    if (!named.Valid()) {
        return place;
    }
    UniqueFd fd(::openat(named.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    // The folder opened anew must be the one the name led to, or the place stays without a folder.
    if (!fd.Valid() || ::fstat(fd.Get(), &status) != 0 || !SameFile(status, named.Status())) {
        return place;
    }
    // The member file may lie in another folder than its name does; only when both are the same
    // folder does the identity found with the file apply.
    const FolderIdentity identity =
        SameFile(status, members.folder.Status()) ? members.folder.Identity() : named.Identity();
    place.folder = Folder(std::move(fd), true, status, identity);
    place.folder.SetDataFile(members.file.Get());
    return place;
}

JournalFound ReadersJournal(const std::string& filmName, const std::string& memberName) {
    const ReadersJournalPlace place = FindReadersJournalPlace(filmName, memberName);
    if (!place.folder.Valid()) {
        return {};
    }
    return ReadJournal(place.folder, place.dataFileBytes);
}

void LookAtDataFile(const std::string& name, std::uint16_t fileId) {
    const FoundDataFile found = FindDataFile(name);
    if (found.error == LinkRefused) {
        StopFile file;
        file.path = AbsolutePath(name);
        IoErrorStop(AccessDeniedError, CodeLocation{fileId, OpenForReadingStep},
                    WithCause(std::move(file), StorageCause::LinkNotFollowed));
    }
    // Other errors fall through here without a stop, as a missing file does.
    if (found.error == 0 && found.file.Valid() && !S_ISREG(found.status.st_mode)) {
        IoErrorStop(AccessDeniedError, CodeLocation{fileId, OpenForReadingStep});
    }
}

}  // namespace videoklub
