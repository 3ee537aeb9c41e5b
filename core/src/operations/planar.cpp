/*
 * Moves pixels between interleaved 8-bit rows and separate 16-bit planes scaled by 255. RGBA
 * becomes premultiplied R, G, B planes plus alpha times 255; RGB becomes each sample times 255.
 * Both return as 8-bit RGBA. Each public function picks an AVX2 kernel when the build targets
 * x86-64 and the processor reports AVX2, and otherwise the scalar loop. The AVX2 kernels handle
 * whole blocks and pass the leftover pixels to the scalar versions.
 */
#include "operations/planar.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
// This is defined only on x86-64, where the AVX2 kernels compile. Whether the running processor
// has AVX2 is still checked through has_avx2.
#define ZINTAVEL_PLANAR_AVX2 1
#endif

namespace zintavel::planar {

namespace {

void premultiply_rgba_scalar(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, uint16_t* a,
                             size_t n) {
    for (size_t x = 0; x < n; ++x, in += 4) {
        const unsigned al = in[3];
        // The largest product is 255*255 = 65025, which fits in u16. Value 200 at alpha 128 stores
        // 25600, and the alpha plane stores 32640, both on the same 0..65025 scale.
        r[x] = static_cast<uint16_t>(in[0] * al);
        g[x] = static_cast<uint16_t>(in[1] * al);
        b[x] = static_cast<uint16_t>(in[2] * al);
        a[x] = static_cast<uint16_t>(al * 255);
    }
}

void scale_rgb_scalar(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, size_t n) {
    for (size_t x = 0; x < n; ++x, in += 3) {
        // Multiplying by 255 puts RGB on the same scale as opaque premultiplied RGBA.
        r[x] = static_cast<uint16_t>(in[0] * 255);
        g[x] = static_cast<uint16_t>(in[1] * 255);
        b[x] = static_cast<uint16_t>(in[2] * 255);
    }
}

void unpremultiply_rgba_scalar(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                               const uint16_t* a, uint8_t* out, size_t n) {
    for (size_t x = 0; x < n; ++x, out += 4) {
        const float inv = inverse_alpha(a[x]);
        out[0] = unpremultiply(r[x], inv);
        out[1] = unpremultiply(g[x], inv);
        out[2] = unpremultiply(b[x], inv);
        out[3] = descale(a[x]);
    }
}

void descale_rgb_scalar(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out,
                        size_t n) {
    // Four bytes are written per pixel with alpha 255, so out needs 4*n bytes even for RGB planes.
    for (size_t x = 0; x < n; ++x, out += 4) {
        out[0] = descale(r[x]);
        out[1] = descale(g[x]);
        out[2] = descale(b[x]);
        out[3] = 255;
    }
}

#ifdef ZINTAVEL_PLANAR_AVX2

bool has_avx2() {
    // The processor query runs once, and later calls read the cached flag.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Byte S/8 of each 32-bit pixel of two groups of 8, as 16 ordered u16.
template <int S>
__attribute__((target("avx2"))) inline __m256i channel16(__m256i v0, __m256i v1) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    // Shifting by S and masking leaves that one byte in each 32-bit slot; S=24 picks byte 3, the
    // alpha of RGBA.
    const __m256i c0 = _mm256_and_si256(_mm256_srli_epi32(v0, S), low);
    const __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(v1, S), low);
    // packus interleaves 128-bit lanes; the permute restores pixel order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(c0, c1), 0xD8);
}

__attribute__((target("avx2"))) void premultiply_rgba_avx2(const uint8_t* in, uint16_t* r,
                                                           uint16_t* g, uint16_t* b, uint16_t* a,
                                                           size_t n) {
    const __m256i k255 = _mm256_set1_epi16(255);
    size_t x = 0;
    // Each pass covers 16 pixels (64 bytes); the remaining 0 to 15 pixels go through the scalar
    // loop.
    for (; x + 16 <= n; x += 16) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x + 32));
        const __m256i al = channel16<24>(v0, v1);
        // Products stay below 65536, so the low half of each product is exact.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + x),
                            _mm256_mullo_epi16(channel16<0>(v0, v1), al));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x),
                            _mm256_mullo_epi16(channel16<8>(v0, v1), al));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + x),
                            _mm256_mullo_epi16(channel16<16>(v0, v1), al));
        // Alpha times 255 matches the scalar alpha plane.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + x), _mm256_mullo_epi16(al, k255));
    }
    premultiply_rgba_scalar(in + 4 * x, r + x, g + x, b + x, a + x, n - x);
}

// Byte C of each of 8 RGB pixels loaded by load_rgb8, as 8 u32.
template <int C>
__attribute__((target("avx2"))) inline __m256i rgb_channel(__m256i v) {
    // Within each 128-bit lane, bytes C, C+3, C+6 and C+9 move to the low byte of the four 32-bit
    // slots, and -1 zeroes the rest. shuffle_epi8 cannot cross lanes, which is why load_rgb8 puts
    // four pixels at the start of each lane.
    const __m256i shuffle =
        _mm256_setr_epi8(C, -1, -1, -1, C + 3, -1, -1, -1, C + 6, -1, -1, -1, C + 9, -1, -1, -1,  //
                         C, -1, -1, -1, C + 3, -1, -1, -1, C + 6, -1, -1, -1, C + 9, -1, -1, -1);
    return _mm256_shuffle_epi8(v, shuffle);
}

// 8 RGB pixels (24 bytes; reads 32) with pixels 0-3 in the low lane, 4-7 high.
__attribute__((target("avx2"))) inline __m256i load_rgb8(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Dwords 0-2 (bytes 0-11, pixels 0-3) go to the low lane, and dwords 3-5 (bytes 12-23, pixels
    // 4-7) go to the high lane. The fourth slot of each lane is filler that the shuffle never
    // picks.
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0));
}

__attribute__((target("avx2"))) inline __m256i pack16(__m256i c0, __m256i c1) {
    // The pack leaves the four-value groups in the order c0 low, c1 low, c0 high, c1 high, and
    // 0xD8 swaps the middle two back.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(c0, c1), 0xD8);
}

__attribute__((target("avx2"))) void scale_rgb_avx2(const uint8_t* in, uint16_t* r, uint16_t* g,
                                                    uint16_t* b, size_t n) {
    const __m256i k255 = _mm256_set1_epi16(255);
    size_t x = 0;
    // The second group's 32-byte load ends 8 bytes past its pixels.
    for (; x + 19 <= n; x += 16) {
        const __m256i v0 = load_rgb8(in + 3 * x);
        // This load reads bytes 3x+24 to 3x+55, up to byte 2 of pixel x+18, hence the x+19 bound.
        // With n = 34, one pass covers 16 pixels and the scalar loop the other 18.
        const __m256i v1 = load_rgb8(in + 3 * x + 24);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(r + x),
            _mm256_mullo_epi16(pack16(rgb_channel<0>(v0), rgb_channel<0>(v1)), k255));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(g + x),
            _mm256_mullo_epi16(pack16(rgb_channel<1>(v0), rgb_channel<1>(v1)), k255));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(b + x),
            _mm256_mullo_epi16(pack16(rgb_channel<2>(v0), rgb_channel<2>(v1)), k255));
    }
    scale_rgb_scalar(in + 3 * x, r + x, g + x, b + x, n - x);
}

__attribute__((target("avx2"))) inline __m256 load8_ps(const uint16_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Converting u16 to float is exact, since every value is at most 65535.
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v));
}

// Same arithmetic as the scalar unpremultiply/descale: multiply, add 0.5,
// clamp, truncate.
__attribute__((target("avx2"))) inline __m256i round_clamp(__m256 v, __m256 scale) {
    const __m256 f = _mm256_add_ps(_mm256_mul_ps(v, scale), _mm256_set1_ps(0.5f));
    // Values are never negative, so truncating after adding 0.5 rounds to nearest. The min keeps
    // every result at 255 or below, so it fits its byte in interleave.
    return _mm256_cvttps_epi32(_mm256_min_ps(f, _mm256_set1_ps(255.0f)));
}

__attribute__((target("avx2"))) inline __m256i interleave(__m256i r, __m256i g, __m256i b,
                                                          __m256i a) {
    // Four byte values go into each 32-bit pixel with R in the low byte; stored little-endian,
    // that is R, G, B, A in memory.
    return _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
}

__attribute__((target("avx2"))) void unpremultiply_rgba_avx2(const uint16_t* r, const uint16_t* g,
                                                             const uint16_t* b, const uint16_t* a,
                                                             uint8_t* out, size_t n) {
    const __m256 k255 = _mm256_set1_ps(255.0f);
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256 af = load8_ps(a + x);
        const __m256 nonzero = _mm256_cmp_ps(af, _mm256_setzero_ps(), _CMP_NEQ_OQ);
        // For alpha 0 the division gives infinity, and the mask zeroes that factor, so such pixels
        // come out as 0,0,0,0. An R plane of 25600 with alpha 32640 gives 25600*255/32640 = 200,
        // and alpha 32640/255 = 128.
        const __m256 inv = _mm256_and_ps(_mm256_div_ps(k255, af), nonzero);
        const __m256i px =
            interleave(round_clamp(load8_ps(r + x), inv), round_clamp(load8_ps(g + x), inv),
                       round_clamp(load8_ps(b + x), inv), round_clamp(af, inv255));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), px);
    }
    unpremultiply_rgba_scalar(r + x, g + x, b + x, a + x, out + 4 * x, n - x);
}

__attribute__((target("avx2"))) void descale_rgb_avx2(const uint16_t* r, const uint16_t* g,
                                                      const uint16_t* b, uint8_t* out, size_t n) {
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    // interleave shifts this 255 into the top byte, so every pixel is opaque.
    const __m256i opaque = _mm256_set1_epi32(255);
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i px =
            interleave(round_clamp(load8_ps(r + x), inv255), round_clamp(load8_ps(g + x), inv255),
                       round_clamp(load8_ps(b + x), inv255), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), px);
    }
    descale_rgb_scalar(r + x, g + x, b + x, out + 4 * x, n - x);
}

#endif

}  // namespace

void premultiply_rgba(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, uint16_t* a,
                      size_t n) {
#ifdef ZINTAVEL_PLANAR_AVX2
    // The AVX2 check runs on every call but only reads the flag cached by has_avx2.
    if (has_avx2()) return premultiply_rgba_avx2(in, r, g, b, a, n);
#endif
    premultiply_rgba_scalar(in, r, g, b, a, n);
}

void scale_rgb(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, size_t n) {
#ifdef ZINTAVEL_PLANAR_AVX2
    if (has_avx2()) return scale_rgb_avx2(in, r, g, b, n);
#endif
    scale_rgb_scalar(in, r, g, b, n);
}

void unpremultiply_rgba(const uint16_t* r, const uint16_t* g, const uint16_t* b, const uint16_t* a,
                        uint8_t* out, size_t n) {
#ifdef ZINTAVEL_PLANAR_AVX2
    if (has_avx2()) return unpremultiply_rgba_avx2(r, g, b, a, out, n);
#endif
    unpremultiply_rgba_scalar(r, g, b, a, out, n);
}

void descale_rgb(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out, size_t n) {
#ifdef ZINTAVEL_PLANAR_AVX2
    if (has_avx2()) return descale_rgb_avx2(r, g, b, out, n);
#endif
    descale_rgb_scalar(r, g, b, out, n);
}

}  // namespace zintavel::planar
