#include "PixelRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace screen {
namespace {

constexpr std::uint32_t kColour32 = 0x00FFFFFFu;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

bool maskedDiffers(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    const std::size_t bytes = pixels * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(int(kColour32));
    const __m128i zero = _mm_setzero_si128();
    auto x = [&](std::size_t at) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
    };
    // 64 bytes per test: the early exit costs one branch per cache line.
    for (; i + 64 <= bytes; i += 64) {
        const __m128i d = _mm_or_si128(_mm_or_si128(x(i), x(i + 16)), _mm_or_si128(x(i + 32), x(i + 48)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(d, colour), zero)) != 0xFFFF) return true;
    }
    for (; i + 16 <= bytes; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x(i), colour), zero)) != 0xFFFF) return true;
#endif
    for (; i < bytes; i += 4)
        if ((load32(a + i) ^ load32(b + i)) & kColour32) return true;
    return false;
}

} // namespace

bool colourDiffers32(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    return std::memcmp(a, b, pixels * 4) != 0 && maskedDiffers(a, b, pixels);
}

void copyColour32(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels) {
    const std::size_t bytes = pixels * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(int(kColour32));
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(v, colour));
    }
#endif
    for (; i < bytes; i += 4)
        store32(dst + i, load32(src + i) & kColour32);
}

} // namespace screen
