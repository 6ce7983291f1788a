// Built with AVX2 on processors of the x86-64 family (see CMakeLists.txt). Only C headers are
// included and every function of the library is inlined with internal linkage, so no code made
// for these instructions can be taken by the linker for code that runs on any processor.
#include "storage/content_hash_wide.h"

#ifdef VIDEOKLUB_WIDE_HASH
#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <string.h>
#include <xxhash.h>

namespace videoklub::wide_hash {

static_assert(sizeof(XXH3_state_t) <= WideStateSize && alignof(XXH3_state_t) <= 64);

namespace {

// The state is a plain C structure, which the storage holds from its first write on.
XXH3_state_t* StateIn(unsigned char* state) {
    return reinterpret_cast<XXH3_state_t*>(state);
}

}  // namespace

void Reset(unsigned char* state, std::uint64_t seed) {
    memset(state, 0, sizeof(XXH3_state_t));
    XXH3_state_t* made = StateIn(state);
    XXH3_INITSTATE(made);
    XXH3_64bits_reset_withSeed(made, seed);
}

void Update(unsigned char* state, const void* bytes, std::size_t size) {
    XXH3_64bits_update(StateIn(state), bytes, size);
}

std::uint64_t Digest(const unsigned char* state) {
    return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(state));
}

}  // namespace videoklub::wide_hash
#endif
