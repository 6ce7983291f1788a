// The node pool: a node that cannot be had is the heap stop, and in the address-checking build
// a node used after the list gave it back is reported, whether its block is still held (a
// poisoned node) or went back to the heap with the last node.
#include "members/member_node_pool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/stops.h"
#include "members/member_list.h"
#include "support/address_space.h"

namespace videoklub {
namespace {

using test::CurrentAddressSpace;

#ifndef VIDEOKLUB_UNDER_ASAN
// Holds the heap to a little more than the process has now and takes every block it still
// gives, down to the smallest, so that nothing at all is left for a member node, nor for the
// stop's report line but what the heap stop keeps for it. Then asks for a node; writes the
// stop's report line to the error output and ends with its status.
[[noreturn]] void TakeANodeWhenTheHeapIsExhausted() {
    constexpr rlim_t Headroom = 16 << 20;
    const rlimit limit{CurrentAddressSpace() + Headroom, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    for (std::size_t size = std::size_t{1} << 20; size >= 16; size /= 2) {
        while (::operator new(size, std::nothrow) != nullptr) {
        }
    }
    MemberList list;
    try {
        PushMember(list, NewMemberNode());
    } catch (const ProgramStop& stop) {
        std::fputs(stop.report.c_str(), stderr);
        std::_Exit(stop.status);
    }
    std::fputs("a node was had", stderr);
    std::_Exit(0);
}
#endif

TEST(MemberNodePoolDeathTest, ANodeThatCannotBeHadEndsTheProgramThroughTheHeapStop) {
#ifdef VIDEOKLUB_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator does not hand back a failed allocation";
#else
    EXPECT_EXIT(TakeANodeWhenTheHeapIsExhausted(), ::testing::ExitedWithCode(HeapStopNumber),
                "^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.$");
#endif
}

#ifdef VIDEOKLUB_UNDER_ASAN
// Reads the member of a node through a pointer the compiler cannot see through.
std::int16_t ReadCard(MemberNode* node) {
    MemberNode* volatile through = node;
    return GetCardNumber(through->member);
}
#endif

TEST(MemberNodePoolDeathTest, AMemberReadAfterRemoveFirstMemberIsReported) {
#ifndef VIDEOKLUB_UNDER_ASAN
    GTEST_SKIP() << "only the address-checking build reports a node used after its release";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int membersLeft;  // in the list after the head is removed
        const char* report;
    };
    const Case cases[] = {
        {"a node of a block still in use", 1, "use-after-poison"},
        {"the last node, its block back on the heap", 0, "heap-use-after-free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberList list;
        for (int k = 0; k <= c.membersLeft; ++k) {
            OwnedMemberNode node = NewMemberNode();
            SetCardNumber(node->member, static_cast<std::int16_t>(k + 1));
            PushMember(list, std::move(node));
        }
        MemberNode* const removed = list.head;
        ASSERT_EQ(ReadCard(removed), c.membersLeft + 1);
        RemoveFirstMember(list);
        EXPECT_DEATH(ReadCard(removed), c.report);
    }
#endif
}

}  // namespace
}  // namespace videoklub
