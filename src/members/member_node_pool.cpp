#include "members/member_node_pool.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "base/stops.h"

#if defined(__SANITIZE_ADDRESS__)
#define VIDEOKLUB_POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDEOKLUB_POOL_UNDER_ASAN 1
#endif
#endif
#ifdef VIDEOKLUB_POOL_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux's number, for C libraries that do not name it yet
#endif

namespace videoklub {

namespace {

// Names the creation of a member node in the heap stop's report line.
constexpr std::uint16_t MemberListCodeSegment = 0x0003;
constexpr std::uint16_t NewMemberNodeOffset = 0x0010;
constexpr CodeLocation NewMemberNodeLocation{MemberListCodeSegment, NewMemberNodeOffset};

// Nodes are carved from blocks of 2 MiB, each aligned to its size. Released nodes wait in a free
// list for the next ones; when no node is left in use, the blocks go back to the heap. A block
// wastes less than one node at its end.
//
// How a fresh block gets its pages. A full register is 85 MB of nodes: page by page that is
// about 20,700 faults as the nodes are carved, as huge pages about forty. The program puts each
// block's plain pages in place with one call when it takes the block: of the ways below, that
// gave the best worst start and end of work on a full register, and a median close to the
// huge pages'. Huge pages were quicker in the median on a file system in memory but spread
// wider, and where free memory is fragmented a huge page's fault waits while the kernel moves
// other pages aside to make one (transparent_hugepage/defrag "madvise", the common setting),
// which can add tenths of a second to a start. A build for measuring may choose another way
// (VIDEOKLUB_NODE_BLOCK_PAGING, and VIDEOKLUB_NODE_BLOCK_KIB for the size; see
// tools/measure_start_end.sh --blocks).
enum class BlockPaging {
    Huge,      // offered to the system as one huge page (MADV_HUGEPAGE)
    Plain,     // plain pages, each faulted in when the first node on it is carved
    Populate,  // plain pages, all put in place by one call when the block is taken
};
#ifndef VIDEOKLUB_NODE_BLOCK_PAGING
#define VIDEOKLUB_NODE_BLOCK_PAGING Populate
#endif
constexpr BlockPaging Paging = BlockPaging::VIDEOKLUB_NODE_BLOCK_PAGING;

constexpr std::size_t BlockBytes = MemberNodeBlockBytes;
constexpr std::size_t NodesPerBlock = MemberNodesPerBlock;
static_assert(NodesPerBlock > 0);
static_assert(std::is_trivially_destructible_v<MemberNode>);

void HideFromUse(void* memory, std::size_t bytes) {
#ifdef VIDEOKLUB_POOL_UNDER_ASAN
    // Memory that holds no node in use (a released node, a block not yet carved): any access
    // to it is reported, as on the heap.
    ASAN_POISON_MEMORY_REGION(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

void OpenForUse(void* memory, std::size_t bytes) {
#ifdef VIDEOKLUB_POOL_UNDER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

class NodePool {
  public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // Memory for one node, or nullptr when the heap has no block left.
    void* Take() {
        void* memory = nullptr;
        if (free_ != nullptr) {
            memory = free_;
            OpenForUse(memory, sizeof(MemberNode));
            free_ = free_->next;
        } else {
            if (carved_ == NodesPerBlock && !AddBlock()) {
                return nullptr;
            }
            memory = static_cast<std::byte*>(blocks_.back()) + carved_ * sizeof(MemberNode);
            OpenForUse(memory, sizeof(MemberNode));
            ++carved_;
        }
        ++inUse_;
        return memory;
    }

    void Give(void* memory) noexcept {
        auto* free = static_cast<FreeNode*>(memory);
        free->next = free_;
        free_ = free;
        HideFromUse(memory, sizeof(MemberNode));
        if (--inUse_ == 0) {
            ReleaseBlocks();
        }
    }

  private:
    struct FreeNode {
        FreeNode* next;
    };

    bool AddBlock() {
        try {
            // Its lack is the heap stop of a member node, which names its own place.
            const AllocationMayFail heapStopOfItsOwn;
            blocks_.reserve(blocks_.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        void* block = std::aligned_alloc(BlockBytes, BlockBytes);
        if (block == nullptr) {
            return false;
        }
        // Both are only asked for: where the system has neither (MADV_POPULATE_WRITE came with
        // Linux 5.14), the block is paged as any other memory.
        if constexpr (Paging == BlockPaging::Huge) {
            ::madvise(block, BlockBytes, MADV_HUGEPAGE);
        } else if constexpr (Paging == BlockPaging::Populate) {
            ::madvise(block, BlockBytes, MADV_POPULATE_WRITE);
        }
        HideFromUse(block, BlockBytes);
        blocks_.push_back(block);
        carved_ = 0;
        return true;
    }

    void ReleaseBlocks() noexcept {
        for (void* block : blocks_) {
            OpenForUse(block, BlockBytes);
            std::free(block);  // NOLINT: the blocks come from aligned_alloc
        }
        blocks_.clear();
        free_ = nullptr;
        carved_ = NodesPerBlock;
    }

    std::vector<void*> blocks_;
    FreeNode* free_ = nullptr;
    // Nodes carved so far from the last block.
    std::size_t carved_ = NodesPerBlock;
    std::size_t inUse_ = 0;
};

// Never destroyed, so a list that outlives the end of main (one of static storage) still gives
// its nodes back to a pool that is there.
NodePool& Pool() {
    static NodePool* const pool = new NodePool;
    return *pool;
}

}  // namespace

void FreeMemberNode(MemberNode* node) noexcept {
    node->~MemberNode();
    Pool().Give(node);
}

void* TakeMemberNodeMemory() {
    void* memory = Pool().Take();
    if (memory == nullptr) {
        HeapStop(NewMemberNodeLocation);
    }
    return memory;
}

OwnedMemberNode NewMemberNode() {
    return OwnedMemberNode(new (TakeMemberNodeMemory()) MemberNode);
}

}  // namespace videoklub
