#include "storage/content_hash.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace videoklub {
namespace {

static_assert(alignof(XXH3_state_t) <= 64);

}  // namespace

ContentHash::ContentHash(std::uint64_t seed) {
    static_assert(sizeof(XXH3_state_t) <= StateSize);
    auto* state = reinterpret_cast<XXH3_state_t*>(state_);
    XXH3_INITSTATE(state);
    XXH3_64bits_reset_withSeed(state, seed);
}

void ContentHash::Add(std::span<const std::uint8_t> bytes) {
    XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
}

void ContentHash::Add(std::string_view bytes) {
    XXH3_64bits_update(reinterpret_cast<XXH3_state_t*>(state_), bytes.data(), bytes.size());
}

std::uint64_t ContentHash::Value() const {
    return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state_));
}

}  // namespace videoklub
