#include "members/member_list.h"

#include <algorithm>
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

namespace {

// Enters a node handed out for change into the watching account, once.
MemberNode* HandOut(MemberList& list, MemberNode* node, std::uint32_t position) {
    if (list.watch != nullptr && node != nullptr) {
        auto& handedOut = list.watch->handedOut;
        const bool known = std::any_of(handedOut.begin(), handedOut.end(),
                                       [node](const auto& entry) { return entry.node == node; });
        if (!known) {
            handedOut.push_back({node, position, node->member});
        }
    }
    return node;
}

}  // namespace

MemberNode* FindMemberByCard(MemberList& list, std::int16_t cardNumber) {
    std::uint32_t position = 1;
    for (MemberNode* node = list.head; node != nullptr; node = node->next, ++position) {
        if (GetCardNumber(node->member) == cardNumber) {
            return HandOut(list, node, position);
        }
    }
    return nullptr;
}

MemberNode* FindMemberByName(MemberList& list, const MemberText& text) {
    const MemberText wanted = UpperCaseString(text);
    std::uint32_t position = 1;
    for (MemberNode* node = list.head; node != nullptr; node = node->next, ++position) {
        if (UpperCaseString(GetMemberName(node->member)) == wanted) {
            return HandOut(list, node, position);
        }
    }
    return nullptr;
}

MemberNode* MemberAtPosition(MemberList& list, std::uint32_t position) {
    MemberNode* node = position >= 1 ? list.head : nullptr;
    for (std::uint32_t step = 1; step < position && node != nullptr; ++step) {
        node = node->next;
    }
    return HandOut(list, node, position);
}

void PushMember(MemberList& list, OwnedMemberNode node) {
    if (list.watch != nullptr) {
        list.watch->steps.push_back({true, node->member});
        for (auto& entry : list.watch->handedOut) {
            ++entry.position;
        }
    }
    node->next = list.head;
    list.head = node.release();
}

void RemoveFirstMember(MemberList& list) {
    if (list.head == nullptr) {
        return;
    }
    if (list.watch != nullptr) {
        list.watch->steps.push_back({false, Member{}});
        auto& handedOut = list.watch->handedOut;
        std::erase_if(handedOut, [&](const auto& entry) { return entry.node == list.head; });
        for (auto& entry : handedOut) {
            --entry.position;
        }
    }
    OwnedMemberNode first(list.head);
    list.head = first->next;
}

void ClearMembers(MemberList& list) {
    // Emptying is no change of a command's, and the list's watch may be gone by now (the list
    // is emptied when it goes): the watch is not told.
    while (list.head != nullptr) {
        OwnedMemberNode first(list.head);
        list.head = first->next;
    }
}

}  // namespace videoklub
