/*
 * Recolours runs of 8-bit RGBA pixels in place for the saturation and sepia steps, working in
 * doubles, and never changes alpha. The public entry points use AVX2 kernels when the running
 * processor supports them and scalar loops otherwise. The AVX2 kernels take four pixels per step:
 * they widen each colour channel to doubles, apply the scalar formulas in the same order, and
 * repack the result with the old alpha. Leftover pixels go to the scalar loops. The caller's
 * buffer must hold 4 * pixels bytes.
 */
#include "operations/tone_rows.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
// The macro is only defined on x86-64 builds; other targets compile the scalar loops alone.
#define ZINTAVEL_TONE_AVX2 1
#endif

namespace zintavel::adjust {

namespace {

// Clamped to 0..255, fraction dropped.
inline uint8_t to_u8(double v) {
    // For example, -3.2 becomes 0, 300 becomes 255 and 127.9 becomes 127; this truncation matches
    // _mm256_cvttpd_epi32 in to_int.
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

void saturate_scalar(uint8_t* p, size_t pixels, double factor) {
    for (size_t x = 0; x < pixels; ++x, p += 4) {
        const double r = p[0], g = p[1], b = p[2];
        // For a grey pixel (100, 100, 100), l is 100, so any factor leaves it unchanged; factor 0
        // turns every pixel into its grey l.
        const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        p[0] = to_u8((r - l) * factor + l);
        p[1] = to_u8((g - l) * factor + l);
        p[2] = to_u8((b - l) * factor + l);
    }
}

void sepia_scalar(uint8_t* p, size_t pixels) {
    for (size_t x = 0; x < pixels; ++x, p += 4) {
        const double r = p[0], g = p[1], b = p[2];
        p[0] = to_u8(0.393 * r + 0.769 * g + 0.189 * b);
        p[1] = to_u8(0.349 * r + 0.686 * g + 0.168 * b);
        p[2] = to_u8(0.272 * r + 0.534 * g + 0.131 * b);
    }
}

#ifdef ZINTAVEL_TONE_AVX2

bool has_avx2() {
    // The static local is initialised only on the first call, so the processor is queried once.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Channel C of 4 RGBA pixels as doubles.
template <int C>
__attribute__((target("avx2"))) inline __m256d channel(__m128i px) {
    // A mask byte of -1 has its high bit set, so the shuffle writes zero there; each 32-bit lane
    // then holds byte C of one pixel, zero-extended (for C = 1, bytes 1, 5, 9 and 13).
    const __m128i pick =
        _mm_setr_epi8(C, -1, -1, -1, C + 4, -1, -1, -1, C + 8, -1, -1, -1, C + 12, -1, -1, -1);
    return _mm256_cvtepi32_pd(_mm_shuffle_epi8(px, pick));
}

// Clamp to 0..255 and truncate, as to_u8.
__attribute__((target("avx2"))) inline __m128i to_int(__m256d v) {
    const __m256d clamped =
        _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(clamped);
}

// New red, green and blue with the old alpha of 4 pixels.
__attribute__((target("avx2"))) inline __m128i repack(__m128i px, __m256d r, __m256d g, __m256d b) {
    // On this little-endian target, alpha is the top byte of each 32-bit pixel, so this mask keeps
    // it.
    const __m128i alpha = _mm_and_si128(px, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_or_si128(_mm_or_si128(to_int(r), _mm_slli_epi32(to_int(g), 8)),
                        _mm_or_si128(_mm_slli_epi32(to_int(b), 16), alpha));
}

// a * x + b * y + c * z, added left to right like the scalar expression.
__attribute__((target("avx2"))) inline __m256d dot(double a, __m256d x, double b, __m256d y,
                                                   double c, __m256d z) {
    const __m256d ax = _mm256_mul_pd(_mm256_set1_pd(a), x);
    const __m256d by = _mm256_mul_pd(_mm256_set1_pd(b), y);
    const __m256d cz = _mm256_mul_pd(_mm256_set1_pd(c), z);
    // Multiplying and adding in separate steps rounds at the same points as the scalar expression.
    return _mm256_add_pd(_mm256_add_pd(ax, by), cz);
}

// (c - l) * f + l
__attribute__((target("avx2"))) inline __m256d mix(__m256d c, __m256d l, __m256d f) {
    return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(c, l), f), l);
}

__attribute__((target("avx2"))) void saturate_avx2(uint8_t* p, size_t pixels, double factor) {
    const __m256d f = _mm256_set1_pd(factor);
    size_t x = 0;
    // p advances 16 bytes, which is four pixels; the loop stops once fewer than four remain.
    for (; x + 4 <= pixels; x += 4, p += 16) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m256d r = channel<0>(px), g = channel<1>(px), b = channel<2>(px);
        const __m256d l = dot(0.2126, r, 0.7152, g, 0.0722, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                         repack(px, mix(r, l, f), mix(g, l, f), mix(b, l, f)));
    }
    // With pixels = 10, this loop does 8 pixels and the scalar loop does the last 2, starting from
    // p.
    saturate_scalar(p, pixels - x, factor);
}

__attribute__((target("avx2"))) void sepia_avx2(uint8_t* p, size_t pixels) {
    size_t x = 0;
    for (; x + 4 <= pixels; x += 4, p += 16) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m256d r = channel<0>(px), g = channel<1>(px), b = channel<2>(px);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(p),
            repack(px, dot(0.393, r, 0.769, g, 0.189, b), dot(0.349, r, 0.686, g, 0.168, b),
                   dot(0.272, r, 0.534, g, 0.131, b)));
    }
    sepia_scalar(p, pixels - x);
}

#endif

}  // namespace

void saturate_rows(uint8_t* rgba, size_t pixels, double factor) {
#ifdef ZINTAVEL_TONE_AVX2
    if (has_avx2()) return saturate_avx2(rgba, pixels, factor);
#endif
    saturate_scalar(rgba, pixels, factor);
}

void sepia_rows(uint8_t* rgba, size_t pixels) {
#ifdef ZINTAVEL_TONE_AVX2
    if (has_avx2()) return sepia_avx2(rgba, pixels);
#endif
    sepia_scalar(rgba, pixels);
}

}  // namespace zintavel::adjust
