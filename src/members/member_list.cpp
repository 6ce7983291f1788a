/*
 * Keeps the register as a singly linked chain that grows and shrinks only at its head, so adding
 * or removing a member costs the same at any length, while counting and look-ups walk the nodes.
 * Nodes enter and leave through an owning handle; in between, the list holds them by raw pointer.
 */
#include "members/member_list.h"

#include <limits>

namespace videoklub {

// The nodes would go with the process anyway; releasing them keeps the leak checker quiet.
MemberList::~MemberList() {
    ClearMembers(*this);
}

std::int16_t CountMembers(const MemberList& list) {
    constexpr int MostCounted = std::numeric_limits<std::int16_t>::max();
    int count = 0;
    for (const MemberNode* node = list.head; node != nullptr && count < MostCounted;
         node = node->next) {
        ++count;
    }
    return static_cast<std::int16_t>(count);
}

MemberNode* FindMemberByCard(MemberList& list, std::int16_t cardNumber) {
    for (MemberNode* node = list.head; node != nullptr; node = node->next) {
        if (GetCardNumber(node->member) == cardNumber) {
            return node;
        }
    }
    return nullptr;
}

MemberNode* FindMemberByName(MemberList& list, const MemberText& text) {
    const MemberText wanted = UpperCaseString(text);
    for (MemberNode* node = list.head; node != nullptr; node = node->next) {
        if (UpperCaseString(GetMemberName(node->member)) == wanted) {
            return node;
        }
    }
    return nullptr;
}

void PushMember(MemberList& list, OwnedMemberNode node) {
    // The old head must be linked behind the node before `head` is overwritten, or the rest of the
    // list would be lost.
    node->next = list.head;
    list.head = node.release();
}

void RemoveFirstMember(MemberList& list) {
    if (list.head == nullptr) {
        return;
    }
    // The handle takes the node back, so it stays alive while its `next` is read and is released
    // when the function ends.
    OwnedMemberNode first(list.head);
    list.head = first->next;
}

void ClearMembers(MemberList& list) {
    while (list.head != nullptr) {
        RemoveFirstMember(list);
    }
}

}  // namespace videoklub
