#include "storage/path_walk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

namespace videoklub {
namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;
constexpr int PathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = slash + 1;
    }
    return parts;
}

// The groups of a user as the group database lists them; none for a user it does not know.
std::vector<gid_t> GroupsOf(uid_t uid, gid_t& primary) {
    std::vector<char> text(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, text.data(), text.size(), &found) != 0 || found == nullptr) {
        return {};
    }
    primary = entry.pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
            return {primary};
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

// Whether the user may read the file, by its permission bits.
bool MayRead(uid_t uid, const struct stat& file) {
    if (uid == 0) {
        return true;
    }
    if (file.st_uid == uid) {
        return (file.st_mode & S_IRUSR) != 0;
    }
    gid_t primary = static_cast<gid_t>(-1);
    const std::vector<gid_t> groups = GroupsOf(uid, primary);
    if (primary == file.st_gid ||
        std::find(groups.begin(), groups.end(), file.st_gid) != groups.end()) {
        return (file.st_mode & S_IRGRP) != 0;
    }
    return (file.st_mode & S_IROTH) != 0;
}

bool OthersMayWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

struct Walk {
    int hopsLeft = MaxLinkHops;
    uid_t runner = 0;
    const FolderIdentity* identity = nullptr;
    // The owners of the links followed that are not the one the program runs as.
    std::vector<uid_t> foreignLinkOwners;
};

// Follows a path from a folder to its end (see FollowName); `folder` is given up.
int FollowPath(UniqueFd folder, const std::string& path, Walk& walk, PathEnd& end) {
    if (!path.empty() && path.front() == '/') {
        folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid()) {
            return errno;
        }
    }
    std::vector<std::string> parts = Components(path);
    if (parts.empty()) {
        parts.emplace_back(".");  // the folder itself: an end that is no file
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        UniqueFd object(::openat(folder.Get(), part.c_str(), PathFlags));
        if (!object.Valid()) {
            if (last && errno == ENOENT) {
                end.folder = std::move(folder);
                end.entry = part;
                end.file.Reset();
                return 0;
            }
            return errno;
        }
        struct stat status {};
        if (::fstat(object.Get(), &status) != 0) {
            return errno;
        }
        if (S_ISLNK(status.st_mode)) {
            if (--walk.hopsLeft < 0) {
                return ELOOP;
            }
            struct stat folderStatus {};
            if (::fstat(folder.Get(), &folderStatus) != 0) {
                return errno;
            }
            if (!LinkFollowed(walk.runner, *walk.identity, status, folderStatus)) {
                return LinkRefused;
            }
            if (status.st_uid != walk.runner &&
                !(walk.identity->borrowed && status.st_uid == walk.identity->uid)) {
                walk.foreignLinkOwners.push_back(status.st_uid);
            }
            std::vector<char> text(PATH_MAX);
            // The link read is the very one looked at: through its own descriptor.
            const ssize_t length = ::readlinkat(object.Get(), "", text.data(), text.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
                return length < 0 ? errno : ENAMETOOLONG;
            }
            UniqueFd from(::dup(folder.Get()));
            if (!from.Valid()) {
                return errno;
            }
            PathEnd through;
            const std::string target(text.data(), static_cast<std::size_t>(length));
            if (const int error = FollowPath(std::move(from), target, walk, through); error != 0) {
                return error;
            }
            if (last) {
                end = std::move(through);
                return 0;
            }
            if (!through.file.Valid()) {
                return ENOENT;
            }
            object = std::move(through.file);
            if (::fstat(object.Get(), &status) != 0) {
                return errno;
            }
        } else if (last) {
            end.folder = std::move(folder);
            end.entry = part;
            end.file = std::move(object);
            end.fileStatus = status;
            return 0;
        }
        if (!S_ISDIR(status.st_mode)) {
            return ENOTDIR;
        }
        // A folder on the way: the one looked at, as a path.
        UniqueFd next(::openat(object.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.Valid()) {
            return errno;
        }
        folder = std::move(next);
    }
    return 0;  // not reached: the last part returns
}

}  // namespace

// Whether the user may both read and write the file, by its permission bits.
bool MayReadAndWrite(uid_t uid, const struct stat& file) {
    if (uid == 0) {
        return true;
    }
    constexpr mode_t Owner = S_IRUSR | S_IWUSR;
    constexpr mode_t Group = S_IRGRP | S_IWGRP;
    constexpr mode_t Others = S_IROTH | S_IWOTH;
    if (file.st_uid == uid) {
        return (file.st_mode & Owner) == Owner;
    }
    gid_t primary = static_cast<gid_t>(-1);
    const std::vector<gid_t> groups = GroupsOf(uid, primary);
    if (primary == file.st_gid ||
        std::find(groups.begin(), groups.end(), file.st_gid) != groups.end()) {
        return (file.st_mode & Group) == Group;
    }
    return (file.st_mode & Others) == Others;
}

bool LinkFollowed(uid_t runner, const FolderIdentity& identity, const struct stat& link,
                  const struct stat& folder) {
    const bool ours = link.st_uid == runner || (identity.borrowed && link.st_uid == identity.uid);
    return ours || !OthersMayWrite(folder) || link.st_uid == folder.st_uid;
}

FolderIdentity IdentityFor(const struct stat& folder) {
    FolderIdentity identity;
    if (::geteuid() != 0 || folder.st_uid == 0) {
        return identity;
    }
    identity.borrowed = true;
    identity.uid = folder.st_uid;
    // A user the group database does not know keeps the folder's group.
    gid_t primary = folder.st_gid;
    identity.groups = GroupsOf(folder.st_uid, primary);
    identity.gid = primary;
    return identity;
}

bool UserMayRead(uid_t uid, const struct stat& file) {
    return MayRead(uid, file);
}

FolderIdentity IdentityForFile(const FolderIdentity& identity, bool throughLink,
                               const struct stat& file) {
    if (identity.borrowed && !throughLink && S_ISREG(file.st_mode) && file.st_uid == 0 &&
        !MayReadAndWrite(identity.uid, file)) {
        return FolderIdentity{};
    }
    return identity;
}

IdentityScope::IdentityScope(const FolderIdentity& identity) {
    if (!identity.borrowed) {
        return;
    }
    const int count = ::getgroups(0, nullptr);
    oldGroups_.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, oldGroups_.data()) != count) {
        oldGroups_.clear();
    }
    oldUid_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    oldGid_ = static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
    taken_ = true;
    [[maybe_unused]] const int groupsSet =
        ::setgroups(identity.groups.size(), identity.groups.data());
    ::setfsgid(identity.gid);
    ::setfsuid(identity.uid);
}

IdentityScope::~IdentityScope() {
    if (!taken_) {
        return;
    }
    // The user first: the super-user's rights come back with it, and setting the groups needs
    // them.
    ::setfsuid(oldUid_);
    ::setfsgid(oldGid_);
    [[maybe_unused]] const int groupsSet = ::setgroups(oldGroups_.size(), oldGroups_.data());
}

int FollowName(int dataFolder, const std::string& entry, const FolderIdentity& identity,
               PathEnd& end) {
    UniqueFd start(::dup(dataFolder));
    if (!start.Valid()) {
        return errno;
    }
    Walk walk;
    walk.runner = ::geteuid();
    walk.identity = &identity;
    if (const int error = FollowPath(std::move(start), entry, walk, end); error != 0) {
        return error;
    }
    end.throughLink = walk.hopsLeft != MaxLinkHops;
    if (::fstat(end.folder.Get(), &end.folderStatus) != 0) {
        return errno;
    }
    if (end.file.Valid()) {
        for (const uid_t owner : walk.foreignLinkOwners) {
            if (!MayReadAndWrite(owner, end.fileStatus)) {
                return LinkRefused;
            }
        }
    }
    // The end's folder for reading, so it can be listed and flushed; the same folder.
    UniqueFd readable(::openat(end.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (readable.Valid() && ::fstat(readable.Get(), &status) == 0 &&
        SameFile(status, end.folderStatus)) {
        end.folder = std::move(readable);
        end.folderReadable = true;
    }
    return 0;
}

int ReopenFile(int pathFd, int flags) {
    struct stat expected {};
    if (::fstat(pathFd, &expected) != 0) {
        return -1;
    }
    // The open file itself, through the system's own link to it.
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    // No other way opens that very file: opening the entry again by its name might open
    // something else put there meanwhile, a device among them.
    const int fd = ::open(self.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !SameFile(status, expected)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace videoklub
