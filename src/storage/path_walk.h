// The link and ownership rules of a folder that others may share: how a data file's name is
// followed to the file itself, descriptor by descriptor, so that a name changed on the way can
// lead nowhere but to a refusal; whose links are followed; and whose identity the files are
// reached with.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "storage/descriptors.h"

namespace videoklub {

// Whose file-system identity a data folder's files are reached with. The super-user working in
// a folder that belongs to another user takes that user's identity (the user, a group and the
// groups) for the folder's files, so it reads, writes, creates, re-owns and removes there only
// what the owner could; every other user works as itself, since it cannot take another's.
struct FolderIdentity {
    bool borrowed = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// The identity for a folder of that status.
FolderIdentity IdentityFor(const struct stat& folder);

// The identity a data file found by FollowName is worked on with, where `identity` is the one
// IdentityFor gave its folder. The borrowed identity keeps the super-user from lending its
// rights to names the folder's owner controls: a link of the owner's, or a file of theirs put
// at the name, leads it only where the owner could go. It protects nothing for a file of the
// super-user's own that stands at the name itself (no link followed) and that the owner may
// not both read and write: the claim holds that very file, each save checks that the name
// still leads to it, and the program's own files beside it are made without following any
// name. There the super-user keeps its own identity; everywhere else the borrowed one.
FolderIdentity IdentityForFile(const FolderIdentity& identity, bool throughLink,
                               const struct stat& file);

// Whether the user may read the file, by its permission bits (the super-user always).
bool UserMayRead(uid_t uid, const struct stat& file);

// Takes a borrowed identity for as long as it lives; one that is not borrowed changes nothing.
class IdentityScope {
  public:
    explicit IdentityScope(const FolderIdentity& identity);
    ~IdentityScope();
    IdentityScope(const IdentityScope&) = delete;
    IdentityScope& operator=(const IdentityScope&) = delete;

  private:
    bool taken_ = false;
    uid_t oldUid_ = 0;
    gid_t oldGid_ = 0;
    std::vector<gid_t> oldGroups_;
};

// Where a name leads: the folder that holds the file itself (opened for reading where it can
// be, so it can be listed and flushed, else as a path only), the entry name there, and the file
// as a path, never opened for reading or writing, with its status. No file when the entry does
// not exist.
struct PathEnd {
    UniqueFd folder;
    bool folderReadable = false;
    struct stat folderStatus {};
    std::string entry;
    UniqueFd file;
    struct stat fileStatus {};
    // Whether a symbolic link was followed on the way.
    bool throughLink = false;
};

// Whether the user may both read and write the file, by its permission bits and the user's
// groups as the group database lists them (the super-user may).
bool MayReadAndWrite(uid_t uid, const struct stat& file);

// Whether a link with that status in a folder with that status is followed: always in a folder
// only its owner may write; in one others may write (its group or everyone), only a link of the
// one who runs the program, of the borrowed identity's user or of the folder's owner.
bool LinkFollowed(uid_t runner, const FolderIdentity& identity, const struct stat& link,
                  const struct stat& folder);

// What FollowName returns besides the system's error codes: a link that is not followed.
inline constexpr int LinkRefused = -1;

// Follows an entry of the data folder through its symbolic links, as many as the system would.
// A link in a folder that others can write (its group or everyone) is followed only when it
// belongs to the one who runs the program, to the borrowed identity's user or to the folder's
// owner; a file reached through a link of another user must be one that user may read and
// write. Every folder on the way is opened without following a link the rules do not allow.
// Returns 0 (the end found, the file itself there or missing), LinkRefused, or the system's
// error code. The caller has taken the identity already.
int FollowName(int dataFolder, const std::string& entry, const FolderIdentity& identity,
               PathEnd& end);

// Opens the ordinary file that a path descriptor is for with the flags: that very file, not one
// that has taken its name since (it takes the system's /proc). -1 and errno when it cannot be
// opened.
int ReopenFile(int pathFd, int flags);

}  // namespace videoklub
