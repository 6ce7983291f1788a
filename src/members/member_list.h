// The member register in memory: a singly linked list of nodes (from the node pool), newest
// at the head, with its counting, look-ups, adding at the head, removing the head and
// emptying. The list owns its nodes.
#pragma once

#include <cstdint>

#include "members/member.h"
#include "members/member_node_pool.h"

namespace videoklub {

// Walks run from `head` along `next`. The list owns its nodes and nothing else; the member file
// (MemberFile) lives apart from it.
struct MemberList {
    MemberList() = default;
    // Releases the nodes still in the list.
    ~MemberList();
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;

    MemberNode* head = nullptr;  // empty when there are no members
};

// The number of nodes. A list longer than the largest signed 16-bit number counts as that
// number, so a huge list never counts as empty or negative.
std::int16_t CountMembers(const MemberList& list);

// The first node from the head whose card number equals the number, or nullptr. The list
// keeps the node; changes made through it are in the list at once.
MemberNode* FindMemberByCard(MemberList& list, std::int16_t cardNumber);

// The first node from the head whose name equals the text when both are upper-cased (a to z
// only; no blanks trimmed), or nullptr. A text of more than 20 characters never matches.
MemberNode* FindMemberByName(MemberList& list, const MemberText& text);

// Links the node in as the new head; the list owns it from now on.
void PushMember(MemberList& list, OwnedMemberNode node);

// Unlinks the head node and gives it back to the pool (FreeMemberNode); an empty list stays
// unchanged.
void RemoveFirstMember(MemberList& list);

// Releases every node; `head` becomes empty.
void ClearMembers(MemberList& list);

// The text with every character passed through UpCaseChar; the length is unchanged.
inline MemberText UpperCaseString(const MemberText& text) {
    return UpCase(text);
}

}  // namespace videoklub
