#include "storage/content_hash.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <new>

namespace videoklub {
namespace {

static_assert(alignof(XXH3_state_t) <= 64);

XXH3_state_t* StateIn(unsigned char* storage) {
    return std::launder(reinterpret_cast<XXH3_state_t*>(storage));
}

const XXH3_state_t* StateIn(const unsigned char* storage) {
    return std::launder(reinterpret_cast<const XXH3_state_t*>(storage));
}

}  // namespace

ContentHash::ContentHash(std::uint64_t seed) {
    static_assert(sizeof(XXH3_state_t) <= StateSize);
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    XXH3_64bits_reset_withSeed(state, seed);
}

void ContentHash::Add(std::span<const std::uint8_t> bytes) {
    XXH3_64bits_update(StateIn(state_), bytes.data(), bytes.size());
}

void ContentHash::Add(std::string_view bytes) {
    XXH3_64bits_update(StateIn(state_), bytes.data(), bytes.size());
}

std::uint64_t ContentHash::Value() const {
    return XXH3_64bits_digest(StateIn(state_));
}

}  // namespace videoklub
