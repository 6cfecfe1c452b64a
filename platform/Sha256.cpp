// SPDX-License-Identifier: MIT
#include "platform/Sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define USBREFIRM_SHA_X86 1
#endif

namespace platform {
namespace {

constexpr Sha256::State kInitialState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The alignment is required: the SHA instruction path reads four constants at a time with an
// aligned load, which faults on an address that is not a multiple of 16.
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, as a shift by 32 is undefined; the callers pass 2 to 25.
constexpr std::uint32_t RotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    // Each byte is widened to unsigned first. A bare byte would be promoted to int, and 0x80
    // shifted by 24 would land in its sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Folds count blocks of 64 bytes into state in place. It must give the same state as
// CompressShaInstructions, because either may sit behind m_compress.
void CompressPortable(Sha256::State& state, const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 =
                RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 =
                RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            // Each new word draws on the words 16, 15, 7 and 2 places back: w[16] comes from w[0],
            // w[1], w[9] and w[14]. Sums wrap modulo 2^32, as the algorithm requires.
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h +
                                     (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                                     ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
            const std::uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) +
                                     ((a & b) ^ (a & c) ^ (b & c));
            // The variables move from h down to a, so each one is read before it is overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef USBREFIRM_SHA_X86

// True only when the processor reports all three instruction sets named in the target attributes
// below. A failed query, as on a processor without leaf 7, counts as no support and leaves the
// portable code in use.
bool DetectShaInstructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// Four rounds: the message words plus their round constants, two rounds at a time.
__attribute__((target("sha,sse4.1,ssse3"))) inline void FourRounds(__m128i& abef, __m128i& cdgh,
                                                                   __m128i wordsPlusK) {
    // Each instruction does two rounds with the low two words and returns the new ABEF, while the
    // old ABEF becomes the new CDGH. That is why the two variables swap roles in the second call;
    // 0x0E brings the upper two words down for it.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wordsPlusK);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wordsPlusK, 0x0E));
}

__attribute__((target("sha,sse4.1,ssse3"))) void CompressShaInstructions(Sha256::State& state,
                                                                         const std::uint8_t* blocks,
                                                                         std::size_t count) {
    // Big-endian words from the bytes of each 32-bit lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteOrder);
        }
#pragma GCC unroll 16
        // w is a ring of the last 16 message words, four to a vector. In group 0 the index (0 - 1)
        // & 3 is 3, so previous stays within the ring.
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group & 3];
            __m128i& previous = w[(group - 1) & 3];
            __m128i& next = w[(group + 1) & 3];
            const __m128i k =
                _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group]));
            FourRounds(abef, cdgh, _mm_add_epi32(current, k));
            // The message schedule, four words ahead.
            if (group >= 3 && group <= 14) {
                // Finishes the words for the next group. In group 3, next held words 0 to 3 and
                // went through msg1 in group 1; adding words 9 to 12 and applying msg2 with words
                // 14 and 15 turns it into words 16 to 19.
                next = _mm_sha256msg2_epu32(
                    _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4)), current);
            }
            // Must follow the step above, which still needs the unchanged words in previous. The
            // last run is in group 12, since the vector it prepares is finished in group 14 for
            // use in group 15.
            if (group >= 1 && group <= 12) previous = _mm_sha256msg1_epu32(previous, current);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the shuffles made before the loop, so state again holds a to h in order, as the
    // portable code and HexDigest expect.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

Sha256::CompressFunction FastestCompress() {
#ifdef USBREFIRM_SHA_X86
    // The processor is queried once, on the first call; later calls reuse the answer.
    static const bool hasShaInstructions = DetectShaInstructions();
    if (hasShaInstructions) return CompressShaInstructions;
#endif
    return CompressPortable;
}

}  // namespace

Sha256::Sha256(Engine engine)
    : m_compress(engine == Engine::kFastest ? FastestCompress() : CompressPortable),
      m_state(kInitialState) {}

bool Sha256::HasShaInstructions() { return FastestCompress() != CompressPortable; }

// Between calls m_buffer holds the m_buffered bytes, fewer than a block, that are not yet
// compressed. With 10 buffered, 150 new bytes give 54 to fill that block, 64 compressed straight
// from the input and 32 kept.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // An empty span may have no address, which memcpy must not be given.
    if (bytes.empty()) return;
    m_length += bytes.size();
    if (m_buffered > 0) {
        const std::size_t taken = std::min(bytes.size(), kBlockSize - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, bytes.data(), taken);
        m_buffered += taken;
        bytes = bytes.subspan(taken);
        // Without this return the code below would set m_buffered to 0 and lose the partial block.
        if (m_buffered < kBlockSize) return;
        m_compress(m_state, m_buffer.data(), 1);
        m_buffered = 0;
    }
    const std::size_t whole = bytes.size() / kBlockSize;
    if (whole > 0) m_compress(m_state, bytes.data(), whole);
    bytes = bytes.subspan(whole * kBlockSize);
    std::memcpy(m_buffer.data(), bytes.data(), bytes.size());
    m_buffered = bytes.size();
}

// Pads copies of the state and the buffer, so the object is unchanged: the digest can be asked for
// again, and Update can go on adding bytes.
std::string Sha256::HexDigest() const {
    // Padding: 0x80, zeros, and the length in bits, big-endian, to a whole block.
    State state = m_state;
    std::array<std::uint8_t, 2 * kBlockSize> tail{};
    std::memcpy(tail.data(), m_buffer.data(), m_buffered);
    tail[m_buffered] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit after the data: 55 buffered bytes make exactly
    // 64, while 56 need a second block.
    const std::size_t tailSize = m_buffered + 1 + 8 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
    const std::uint64_t bits = m_length * 8;
    // Fills from the end backwards, lowest byte last: 3 bytes of input are 24 bits, so the last
    // byte is 0x18.
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    m_compress(state, tail.data(), tailSize / kBlockSize);

    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const std::uint32_t word : state) {
        // The highest four bits come first and zeros are kept, so each word gives eight digits.
        for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 0xF];
    }
    return hex;
}

}  // namespace platform
