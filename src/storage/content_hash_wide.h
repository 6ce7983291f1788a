// XXH3 with 64 bits computed with the processor's 256-bit vector instructions (AVX2), built
// apart from the rest of the program so that only these functions use them; the values are
// the same bytes for bytes as the library's. Call them only where WideHashRuns() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace videoklub::wide_hash {

// Whether the program was built with these functions and the processor runs them.
bool WideHashRuns();

// The bytes of the hash's streaming state.
inline constexpr std::size_t WideStateSize = 640;

void Reset(unsigned char* state, std::uint64_t seed);
void Update(unsigned char* state, const void* bytes, std::size_t size);
std::uint64_t Digest(const unsigned char* state);

}  // namespace videoklub::wide_hash
