#pragma once
// Row primitives for 32-bit B, G, R, X pixels whose fourth byte may be
// garbage (as an X server leaves it). Pointers need no alignment; `pixels`
// counts 4-byte pixels. Pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>

namespace screen {

// Whether the two runs differ in any B, G or R byte. Equal bytes are
// settled by one memcmp; only a run memcmp finds different is compared
// again with the fourth bytes masked out.
bool colourDiffers32(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);

// Copies the pixels with every fourth byte set to zero.
void copyColour32(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels);

} // namespace screen
