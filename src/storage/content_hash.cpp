#include "storage/content_hash.h"

#include "storage/content_hash_wide.h"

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

namespace wide_hash {

bool WideHashRuns() {
#ifdef VIDEOKLUB_WIDE_HASH
    // Asked once: the processor does not change while the program runs.
    static const bool runs = __builtin_cpu_supports("avx2") != 0;
    return runs;
#else
    return false;
#endif
}

#ifndef VIDEOKLUB_WIDE_HASH
// Never called where WideHashRuns() is false.
void Reset(unsigned char* /*state*/, std::uint64_t /*seed*/) {}
void Update(unsigned char* /*state*/, const void* /*bytes*/, std::size_t /*size*/) {}
std::uint64_t Digest(const unsigned char* /*state*/) {
    return 0;
}
#endif

}  // namespace wide_hash

// The library's own functions go 128 bits at a time; where the processor has AVX2, the same
// hash is taken 256 bits at a time, about twice as fast over a full register's 85 MB.
ContentHash::ContentHash(std::uint64_t seed) : wide_(wide_hash::WideHashRuns()) {
    static_assert(sizeof(XXH3_state_t) <= StateSize && wide_hash::WideStateSize <= StateSize);
    if (wide_) {
        wide_hash::Reset(state_, seed);
        return;
    }
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    XXH3_64bits_reset_withSeed(state, seed);
}

void ContentHash::Add(std::span<const std::uint8_t> bytes) {
    if (wide_) {
        wide_hash::Update(state_, bytes.data(), bytes.size());
    } else {
        XXH3_64bits_update(StateIn(state_), bytes.data(), bytes.size());
    }
}

void ContentHash::Add(std::string_view bytes) {
    Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size()));
}

std::uint64_t ContentHash::Value() const {
    return wide_ ? wide_hash::Digest(state_) : XXH3_64bits_digest(StateIn(state_));
}

}  // namespace videoklub
