// The link and ownership rules of a shared data folder over crafted file statuses: which links
// are followed, who may read and write a file, and whose identity the super-user works with.
#include "storage/path_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace videoklub {
namespace {

// The ids in this file's link rules are bare numbers put into crafted statuses, so no such
// accounts need to exist. They must differ from each other, since the cases tell the roles apart
// by uid alone.
constexpr uid_t Runner = 1000;
constexpr uid_t Owner = 1001;
constexpr uid_t Borrowed = 1002;
constexpr uid_t Stranger = 1003;

// Every field not set here is zero. No file is made, so ownership and modes can be varied without
// the super-user's rights.
struct stat StatusOf(uid_t uid, gid_t gid, mode_t mode) {
    struct stat status {};
    status.st_uid = uid;
    status.st_gid = gid;
    status.st_mode = mode;
    return status;
}

// A link is expected to be followed when neither group nor others may write the folder: 0755 & 022
// is 0, while 0775 & 022 is 020. Otherwise its owner must be the runner, the folder's owner or the
// borrowed user. The sticky bit of 01777 earns no exception.
TEST(PathWalkTest, ALinkInAFolderOthersMayWriteIsFollowedOnlyForItsTrustedOwners) {
    FolderIdentity own;
    FolderIdentity borrowed{.borrowed = true, .uid = Borrowed, .gid = 1002, .groups = {1002}};
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        const FolderIdentity* identity;
        bool followed;
    } cases[] = {
        {"a stranger's link in a folder only its owner writes", S_IFDIR | 0755, Stranger, &own,
         true},
        {"a stranger's link in a group-writable folder", S_IFDIR | 0775, Stranger, &own, false},
        {"a stranger's link in a folder everyone writes", S_IFDIR | 0757, Stranger, &own, false},
        {"a stranger's link in a sticky shared folder", S_IFDIR | 01777, Stranger, &own, false},
        {"the runner's own link in a group-writable folder", S_IFDIR | 0775, Runner, &own, true},
        {"the folder owner's link, for a group member", S_IFDIR | 02770, Owner, &own, true},
        {"the borrowed user's link", S_IFDIR | 0770, Borrowed, &borrowed, true},
        {"that user's link when nothing is borrowed", S_IFDIR | 0770, Borrowed, &own, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder always belongs to Owner and the link's own mode is always 0777, so only the
        // link's owner, the folder's mode and the identity decide a case.
        EXPECT_EQ(LinkFollowed(Runner, *c.identity, StatusOf(c.linkOwner, 0, S_IFLNK | 0777),
                               StatusOf(Owner, 4321, c.folderMode)),
                  c.followed);
    }
}

// "nobody" (65534) is in the group 65534 ("nogroup") and in none of the file's others.
TEST(PathWalkTest, MayReadAndWriteTakesTheBitsOfTheUsersClassOnly) {
    // The call passes a uid and no groups, so the group cases need a user whose membership the
    // system itself knows; an invented number would not do.
    constexpr uid_t Nobody = test::OrdinaryUser;
    constexpr gid_t NobodysGroup = test::OrdinaryGroup;
    // This must be none of that user's groups, or the cases for "another" would be judged by the
    // group bits: 0006 would then be refused and 0664 allowed.
    constexpr gid_t OtherGroup = 4321;
    const struct {
        const char* what;
        uid_t uid;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t mode;
        bool may;
    } cases[] = {
        {"the super-user, whatever the bits", 0, Owner, OtherGroup, 0000, true},
        {"the owner with both bits", Nobody, Nobody, OtherGroup, 0600, true},
        {"the owner who may only read", Nobody, Nobody, OtherGroup, 0466, false},
        {"the owner who may only write", Nobody, Nobody, OtherGroup, 0266, false},
        {"a group member with both bits", Nobody, Owner, NobodysGroup, 0060, true},
        {"a group member who may only read", Nobody, Owner, NobodysGroup, 0646, false},
        {"a group member, others' bits not his", Nobody, Owner, NobodysGroup, 0606, false},
        {"another with both bits", Nobody, Owner, OtherGroup, 0006, true},
        {"another who may only read", Nobody, Owner, OtherGroup, 0664, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One octal digit decides for an ordinary user. With 0606 a group member gets the middle 0
        // and is refused, though the last 6 would let others in.
        EXPECT_EQ(MayReadAndWrite(c.uid, StatusOf(c.fileOwner, c.fileGroup, S_IFREG | c.mode)),
                  c.may);
    }
}

TEST(PathWalkTest, TheSuperUserBorrowsTheFolderOwnersIdentityWithItsOwnGroups) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the super-user borrows an identity";
    }
    const FolderIdentity root = IdentityFor(StatusOf(0, 0, S_IFDIR | 0755));
    EXPECT_FALSE(root.borrowed);
    // The folder's group 4321 differs from the user's own on purpose: the checks below show that a
    // known user brings its own group and not the folder's.
    const FolderIdentity nobody = IdentityFor(StatusOf(test::OrdinaryUser, 4321, S_IFDIR | 02770));
    EXPECT_TRUE(nobody.borrowed);
    EXPECT_EQ(nobody.uid, test::OrdinaryUser);
    EXPECT_EQ(nobody.gid, test::OrdinaryGroup);
    EXPECT_EQ(nobody.groups, std::vector<gid_t>{test::OrdinaryGroup});
    // A user the group database does not know keeps the folder's group.
    const FolderIdentity unknown = IdentityFor(StatusOf(54321, 4321, S_IFDIR | 0755));
    EXPECT_EQ(unknown.uid, 54321u);
    EXPECT_EQ(unknown.gid, 4321u);
    // In the scope the process works with that user's groups, never root's; after it, its own.
    const test::ChildOutcome outcome = test::RunInChild([&] {
        // The first call, with size 0, only returns the count; the second fills the list and the
        // resize trims it to what was written. A failure's -1 becomes 0 before the cast, which
        // would otherwise make it a huge size.
        const auto groups = [] {
            std::vector<gid_t> list(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
            list.resize(static_cast<std::size_t>(
                std::max(::getgroups(static_cast<int>(list.size()), list.data()), 0)));
            return list;
        };
        const std::vector<gid_t> before = groups();
        {
            // The inner braces end the scope before the groups are compared with the earlier list,
            // so the last check sees what its destructor restored.
            const IdentityScope scope(nobody);
            if (groups() != nobody.groups) {
                ::_exit(3);
            }
        }
        ::_exit(groups() == before ? 0 : 4);
    });
    EXPECT_EQ(outcome.status, 0) << "3: root's groups kept in the scope; 4: not given back";
}

}  // namespace
}  // namespace videoklub
