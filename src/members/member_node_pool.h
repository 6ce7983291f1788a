// The member nodes and the memory they live in: a pool that carves nodes from large blocks,
// keeps released nodes for the next ones, and gives its blocks back to the heap when no node
// is in use. The member list takes its nodes only through NewMemberNode and gives them back
// through FreeMemberNode; this is the only code of the program that takes memory by hand.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "members/member.h"

namespace videoklub {

struct MemberNode {
    Member member;
    MemberNode* next = nullptr;  // empty at the last node
};

// Gives a node back to the pool. The node must have come from NewMemberNode and must be in no
// list. In the address-checking build, every later access to it is reported as a fault.
void FreeMemberNode(MemberNode* node) noexcept;

struct MemberNodeRelease {
    void operator()(MemberNode* node) const noexcept { FreeMemberNode(node); }
};
// A node owned by whoever holds it, until PushMember hands it to a list.
using OwnedMemberNode = std::unique_ptr<MemberNode, MemberNodeRelease>;

// A fresh node off the list: its member as InitMember leaves it, `next` empty. When the heap is
// exhausted the program ends through the heap stop (203).
OwnedMemberNode NewMemberNode();

// Memory for one node, not yet a node; the heap stop as above. For NewMemberNodeMadeBy.
void* TakeMemberNodeMemory();

// A fresh node whose member is the one `make` returns, made straight in the node's memory, so
// a member loaded from the file is written once (not cleared first and then copied in).
template <class MakeMember>
OwnedMemberNode NewMemberNodeMadeBy(MakeMember&& make) {
    void* memory = TakeMemberNodeMemory();
    return OwnedMemberNode(new (memory) MemberNode{make(), nullptr});
}

// Nodes are taken from the heap in blocks of 2 MiB, this many nodes each; a node is taken
// from the heap anew (and may meet the heap stop) only when every node of the blocks already
// taken is in use. (A build for measuring may choose other blocks: VIDEOKLUB_NODE_BLOCK_KIB.)
#ifndef VIDEOKLUB_NODE_BLOCK_KIB
#define VIDEOKLUB_NODE_BLOCK_KIB 2048
#endif
inline constexpr std::size_t MemberNodeBlockBytes = std::size_t{VIDEOKLUB_NODE_BLOCK_KIB} << 10;
inline constexpr std::size_t MemberNodesPerBlock = MemberNodeBlockBytes / sizeof(MemberNode);

}  // namespace videoklub
