// CRC-32, MD5, SHA-1 and base64.
#include "platform/digest.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

// ---- CRC-32 ----

static uint32_t s_crcTable[256];

// Works out the table value for one byte by eight single-bit steps, lowest bit first, since the
// polynomial is held in reflected form. For i = 128, seven plain shifts bring v down to 1, and the
// eighth step shifts that bit out and gives 0xEDB88320.
static uint32_t CRC32_Entry(uint32_t i) {
    uint32_t v = i;
    for (int k = 0; k < 8; k++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    return v;
}

// CRC32_Buffer does not read this table; within this code only CRC32_CheckTable does, so the sums
// come out right whether or not it has been filled.
void CRC32_InitTable() {
    for (uint32_t i = 0; i < 256; i++) s_crcTable[i] = CRC32_Entry(i);
}

// Recomputes each entry and compares it with the stored one. Before CRC32_InitTable has run the
// static table is all zero, so the check fails at entry 1.
bool CRC32_CheckTable() {
    for (uint32_t i = 0; i < 256; i++) {
        if (s_crcTable[i] != CRC32_Entry(i)) return false;
    }
    return true;
}

// zlib computes the same polynomial with wide multi-byte steps, and its value is the complement of
// ours on the way in and out; so ours(data, running) == ~crc32(~running, data), several times faster
// than the byte-wise table walk and needing no table at start-up.
uint32_t CRC32_Buffer(const void* data, size_t length, uint32_t running) {
    // An empty piece leaves the running value alone, so a chain of calls can include one without
    // changing the sum.
    if (!data || length == 0) return running;
    // crc32_z takes a size_t length, where crc32 takes a narrower uInt, so a very long buffer need
    // not be split.
    return ~static_cast<uint32_t>(crc32_z(~running & 0xFFFFFFFFu, static_cast<const Bytef*>(data), length));
}

// Starts from all ones and does not complement the result, so it is the complement of the usual
// CRC-32: "123456789" gives 0x340BC6D9 where the usual value is 0xCBF43926. Empty or null data
// gives 0xFFFFFFFF. The result can be passed on as the running value for the next piece of data.
uint32_t CRC32_Buffer(const void* data, size_t length) { return CRC32_Buffer(data, length, 0xFFFFFFFFu); }
// The terminating zero is not summed, so chaining two strings gives the same value as summing
// their concatenation.
uint32_t CRC32_String(const char* text, uint32_t running) {
    return text ? CRC32_Buffer(text, strlen(text), running) : running;
}
uint32_t CRC32_String(const char* text) { return CRC32_String(text, 0xFFFFFFFFu); }

// ---- shared helpers ----

static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// SHA-1 takes its words most significant byte first. Building them from single bytes makes the
// result independent of the host's byte order and of the pointer's alignment: 61 62 63 80 gives
// 0x61626380.
static inline uint32_t LoadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---- MD5 ----

// The 64 steps written out, four rounds of 16, so every shift and message index is a constant.
// The message word and the constant are added first: they do not wait for the previous step.
#define CL_MD5_STEP(f, a, b, c, d, x, k, s) \
    a += (x) + (k);                         \
    a += f(b, c, d);                        \
    a = Rotl(a, s) + b
// Bitwise choice: where x has a 1 the result is y's bit, otherwise z's.
#define CL_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The two terms share no bit, so they may be added (one instruction fewer on the critical path).
#define CL_MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define CL_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define CL_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Mixes one 64-byte block into the state. Each step changes one working word, and the argument
// order turns by one place each time, so four steps update all four words once. The steps depend
// on each other and must stay in this order.
static void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = LE_ReadU32(block + i * 4);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Round 1 takes the message words in order with shifts 7, 12, 17 and 22. The step macro
    // expands to several statements, so a use cannot be the unbraced body of an if or a loop.
    CL_MD5_STEP(CL_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    CL_MD5_STEP(CL_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    CL_MD5_STEP(CL_MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    CL_MD5_STEP(CL_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    CL_MD5_STEP(CL_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    CL_MD5_STEP(CL_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    CL_MD5_STEP(CL_MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    CL_MD5_STEP(CL_MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    CL_MD5_STEP(CL_MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    CL_MD5_STEP(CL_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    CL_MD5_STEP(CL_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    CL_MD5_STEP(CL_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    CL_MD5_STEP(CL_MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    CL_MD5_STEP(CL_MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    CL_MD5_STEP(CL_MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    CL_MD5_STEP(CL_MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // Round 2 takes word (5 * i + 1) mod 16 at its step i: 1, 6, 11, 0 and so on.
    CL_MD5_STEP(CL_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    CL_MD5_STEP(CL_MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    CL_MD5_STEP(CL_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    CL_MD5_STEP(CL_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    CL_MD5_STEP(CL_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    CL_MD5_STEP(CL_MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    CL_MD5_STEP(CL_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    CL_MD5_STEP(CL_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    CL_MD5_STEP(CL_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    CL_MD5_STEP(CL_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    CL_MD5_STEP(CL_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    CL_MD5_STEP(CL_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    CL_MD5_STEP(CL_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    CL_MD5_STEP(CL_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    CL_MD5_STEP(CL_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    CL_MD5_STEP(CL_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round 3 takes word (3 * i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
    CL_MD5_STEP(CL_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    CL_MD5_STEP(CL_MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    CL_MD5_STEP(CL_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    CL_MD5_STEP(CL_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    CL_MD5_STEP(CL_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    CL_MD5_STEP(CL_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    CL_MD5_STEP(CL_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    CL_MD5_STEP(CL_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    CL_MD5_STEP(CL_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    CL_MD5_STEP(CL_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    CL_MD5_STEP(CL_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    CL_MD5_STEP(CL_MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    CL_MD5_STEP(CL_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    CL_MD5_STEP(CL_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    CL_MD5_STEP(CL_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    CL_MD5_STEP(CL_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round 4 takes word (7 * i) mod 16: 0, 7, 14, 5 and so on.
    CL_MD5_STEP(CL_MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    CL_MD5_STEP(CL_MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    CL_MD5_STEP(CL_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    CL_MD5_STEP(CL_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    CL_MD5_STEP(CL_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    CL_MD5_STEP(CL_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    CL_MD5_STEP(CL_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    CL_MD5_STEP(CL_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    CL_MD5_STEP(CL_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    CL_MD5_STEP(CL_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    CL_MD5_STEP(CL_MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    CL_MD5_STEP(CL_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    CL_MD5_STEP(CL_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    CL_MD5_STEP(CL_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    CL_MD5_STEP(CL_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    CL_MD5_STEP(CL_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // The working words are added to the old state, not stored over it; this carries the earlier
    // blocks forward and keeps the block function from being simply run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef CL_MD5_STEP
#undef CL_MD5_F
#undef CL_MD5_G
#undef CL_MD5_H
#undef CL_MD5_I

// Must run before the first MD5_Update, and again before the context is used for another message,
// because MD5_Final leaves the count and state as they ended. The buffer needs no clearing: its
// bytes are written before they are read.
void MD5_Init(MD5Context* context) {
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

// Between calls the buffer holds the 0 to 63 bytes that do not yet make a block. With 100 bytes on
// a fresh context, the first 64 go through the buffer and are transformed, and the other 36 stay
// in it for the next call.
void MD5_Update(MD5Context* context, const void* data, size_t length) {
    if (!data || length == 0) return;
    const auto* input = static_cast<const uint8_t*>(data);
    // The count is in bits, so shifting by 3 gives bytes and the low six bits give the fill level
    // of the buffer. It has to be read before the count is advanced below.
    size_t index = (context->count[0] >> 3) & 0x3F;

    // The bit count is kept modulo 2^64, as two words.
    uint64_t bits = static_cast<uint64_t>(length) << 3;
    uint32_t low = static_cast<uint32_t>(bits);
    context->count[0] += low;
    // An unsigned sum smaller than what was added has wrapped, so a carry goes to the high word.
    if (context->count[0] < low) context->count[1]++;
    // The upper half is non-zero only when a single call passes 512 MiB or more.
    context->count[1] += static_cast<uint32_t>(bits >> 32);

    size_t partLength = 64 - index;
    size_t i = 0;
    if (length >= partLength) {
        memcpy(context->buffer + index, input, partLength);
        MD5_Transform(context->state, context->buffer);
        // The condition holds while a full 64 bytes remain at i; these blocks are read straight
        // from the input without a copy.
        for (i = partLength; i + 63 < length; i += 64) MD5_Transform(context->state, input + i);
        index = 0;
    }
    // Keeps the tail. If the input did not fill the buffer, i is still 0 and index still points
    // behind the earlier bytes, so the new ones are appended; after a transform index is 0 and the
    // tail starts the buffer afresh.
    memcpy(context->buffer + index, input + i, length - i);
}

// Pads the message, appends its length and writes the 16 digest bytes, each state word lowest byte
// first.
void MD5_Final(MD5Context* context) {
    static const uint8_t padding[64] = {0x80};
    uint8_t bits[8];
    // The length is saved before padding, because MD5_Update counts the padding bytes too and the
    // message length would be lost.
    LE_WriteU32(bits, context->count[0]);
    LE_WriteU32(bits + 4, context->count[1]);
    size_t index = (context->count[0] >> 3) & 0x3F;
    // Pads up to 56 bytes modulo 64, leaving 8 for the length, and adds at least the 0x80 byte.
    // With index 3 it adds 53 bytes; with index 56 there is no room left, so it adds 64 and runs
    // into another block.
    size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5_Update(context, padding, padLength);
    // These 8 bytes complete the block exactly, so this call runs the last transform; the state
    // may be read only after it.
    MD5_Update(context, bits, 8);
    for (int i = 0; i < 4; i++) LE_WriteU32(context->digest + i * 4, context->state[i]);
}

// ---- SHA-1 ----

// One 64-byte block into the hash. The 80 steps are written out with the five working words taking
// turns in each role (no moves between steps); the message schedule is a ring of 16 words.
#define CL_SHA1_W(t) (w[(t) & 15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// The new value ends up in e, and the next use passes the names turned by one place, so that word
// then plays the part of a. The word argument must appear only once here, because CL_SHA1_W
// changes the ring when evaluated.
#define CL_SHA1_STEP(f, k, word, a, b, c, d, e) \
    e += Rotl(a, 5) + (f) + (k) + (word);       \
    b = Rotl(b, 30)
// Takes c's bit where b is 1 and d's where b is 0.
#define CL_SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define CL_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
// Majority: a bit is set when at least two of the three inputs have it.
#define CL_SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// Works on the hash and a block pointer alone, so SHA1_Update can run it directly on the caller's
// data without touching the context's block or index.
static void SHA1_Compress(uint32_t hash[5], const uint8_t* block) {
    uint32_t w[16];
    for (int t = 0; t < 16; t++) w[t] = LoadBE32(block + t * 4);
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    // The names return to their places every five steps, and 80 is a multiple of five, so at the
    // end a to e match hash[0] to hash[4] again.
    CL_SHA1_STEP(CL_SHA1_CH(b, c, d), 0x5A827999, w[0], a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_CH(a, b, c), 0x5A827999, w[1], e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_CH(e, a, b), 0x5A827999, w[2], d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_CH(d, e, a), 0x5A827999, w[3], c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_CH(c, d, e), 0x5A827999, w[4], b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_CH(b, c, d), 0x5A827999, w[5], a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_CH(a, b, c), 0x5A827999, w[6], e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_CH(e, a, b), 0x5A827999, w[7], d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_CH(d, e, a), 0x5A827999, w[8], c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_CH(c, d, e), 0x5A827999, w[9], b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_CH(b, c, d), 0x5A827999, w[10], a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_CH(a, b, c), 0x5A827999, w[11], e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_CH(e, a, b), 0x5A827999, w[12], d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_CH(d, e, a), 0x5A827999, w[13], c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_CH(c, d, e), 0x5A827999, w[14], b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_CH(b, c, d), 0x5A827999, w[15], a, b, c, d, e);
    // From here the words come from the ring, each overwriting the one 16 steps older:
    // CL_SHA1_W(16) combines w[13], w[8], w[2] and w[0] and stores into w[0]. Each t must be
    // evaluated exactly once and in rising order.
    CL_SHA1_STEP(CL_SHA1_CH(a, b, c), 0x5A827999, CL_SHA1_W(16), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_CH(e, a, b), 0x5A827999, CL_SHA1_W(17), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_CH(d, e, a), 0x5A827999, CL_SHA1_W(18), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_CH(c, d, e), 0x5A827999, CL_SHA1_W(19), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0x6ED9EBA1, CL_SHA1_W(20), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0x6ED9EBA1, CL_SHA1_W(21), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0x6ED9EBA1, CL_SHA1_W(22), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0x6ED9EBA1, CL_SHA1_W(23), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0x6ED9EBA1, CL_SHA1_W(24), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0x6ED9EBA1, CL_SHA1_W(25), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0x6ED9EBA1, CL_SHA1_W(26), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0x6ED9EBA1, CL_SHA1_W(27), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0x6ED9EBA1, CL_SHA1_W(28), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0x6ED9EBA1, CL_SHA1_W(29), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0x6ED9EBA1, CL_SHA1_W(30), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0x6ED9EBA1, CL_SHA1_W(31), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0x6ED9EBA1, CL_SHA1_W(32), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0x6ED9EBA1, CL_SHA1_W(33), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0x6ED9EBA1, CL_SHA1_W(34), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0x6ED9EBA1, CL_SHA1_W(35), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0x6ED9EBA1, CL_SHA1_W(36), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0x6ED9EBA1, CL_SHA1_W(37), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0x6ED9EBA1, CL_SHA1_W(38), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0x6ED9EBA1, CL_SHA1_W(39), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_MAJ(b, c, d), 0x8F1BBCDC, CL_SHA1_W(40), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_MAJ(a, b, c), 0x8F1BBCDC, CL_SHA1_W(41), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_MAJ(e, a, b), 0x8F1BBCDC, CL_SHA1_W(42), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_MAJ(d, e, a), 0x8F1BBCDC, CL_SHA1_W(43), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_MAJ(c, d, e), 0x8F1BBCDC, CL_SHA1_W(44), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_MAJ(b, c, d), 0x8F1BBCDC, CL_SHA1_W(45), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_MAJ(a, b, c), 0x8F1BBCDC, CL_SHA1_W(46), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_MAJ(e, a, b), 0x8F1BBCDC, CL_SHA1_W(47), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_MAJ(d, e, a), 0x8F1BBCDC, CL_SHA1_W(48), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_MAJ(c, d, e), 0x8F1BBCDC, CL_SHA1_W(49), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_MAJ(b, c, d), 0x8F1BBCDC, CL_SHA1_W(50), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_MAJ(a, b, c), 0x8F1BBCDC, CL_SHA1_W(51), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_MAJ(e, a, b), 0x8F1BBCDC, CL_SHA1_W(52), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_MAJ(d, e, a), 0x8F1BBCDC, CL_SHA1_W(53), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_MAJ(c, d, e), 0x8F1BBCDC, CL_SHA1_W(54), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_MAJ(b, c, d), 0x8F1BBCDC, CL_SHA1_W(55), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_MAJ(a, b, c), 0x8F1BBCDC, CL_SHA1_W(56), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_MAJ(e, a, b), 0x8F1BBCDC, CL_SHA1_W(57), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_MAJ(d, e, a), 0x8F1BBCDC, CL_SHA1_W(58), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_MAJ(c, d, e), 0x8F1BBCDC, CL_SHA1_W(59), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0xCA62C1D6, CL_SHA1_W(60), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0xCA62C1D6, CL_SHA1_W(61), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0xCA62C1D6, CL_SHA1_W(62), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0xCA62C1D6, CL_SHA1_W(63), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0xCA62C1D6, CL_SHA1_W(64), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0xCA62C1D6, CL_SHA1_W(65), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0xCA62C1D6, CL_SHA1_W(66), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0xCA62C1D6, CL_SHA1_W(67), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0xCA62C1D6, CL_SHA1_W(68), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0xCA62C1D6, CL_SHA1_W(69), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0xCA62C1D6, CL_SHA1_W(70), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0xCA62C1D6, CL_SHA1_W(71), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0xCA62C1D6, CL_SHA1_W(72), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0xCA62C1D6, CL_SHA1_W(73), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0xCA62C1D6, CL_SHA1_W(74), b, c, d, e, a);
    CL_SHA1_STEP(CL_SHA1_PARITY(b, c, d), 0xCA62C1D6, CL_SHA1_W(75), a, b, c, d, e);
    CL_SHA1_STEP(CL_SHA1_PARITY(a, b, c), 0xCA62C1D6, CL_SHA1_W(76), e, a, b, c, d);
    CL_SHA1_STEP(CL_SHA1_PARITY(e, a, b), 0xCA62C1D6, CL_SHA1_W(77), d, e, a, b, c);
    CL_SHA1_STEP(CL_SHA1_PARITY(d, e, a), 0xCA62C1D6, CL_SHA1_W(78), c, d, e, a, b);
    CL_SHA1_STEP(CL_SHA1_PARITY(c, d, e), 0xCA62C1D6, CL_SHA1_W(79), b, c, d, e, a);
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
}

#undef CL_SHA1_W
#undef CL_SHA1_STEP
#undef CL_SHA1_CH
#undef CL_SHA1_PARITY
#undef CL_SHA1_MAJ

// For the context's own block only. Setting the index back to 0 lets the callers go on filling
// from the start.
static void SHA1_ProcessBlock(SHA1Context* context) {
    SHA1_Compress(context->hash, context->block);
    context->blockIndex = 0;
}

// Also clears the two flags, so it is the way to reuse a context after SHA1_Final or after it was
// marked corrupted.
void SHA1_Init(SHA1Context* context) {
    context->lengthLow = context->lengthHigh = 0;
    context->blockIndex = 0;
    context->hash[0] = 0x67452301;
    context->hash[1] = 0xEFCDAB89;
    context->hash[2] = 0x98BADCFE;
    context->hash[3] = 0x10325476;
    context->hash[4] = 0xC3D2E1F0;
    context->computed = 0;
    context->corrupted = 0;
}

// Null or empty input returns before the flags are looked at, so such a call does no harm even
// after SHA1_Final.
void SHA1_Update(SHA1Context* context, const void* data, size_t length) {
    if (length == 0 || !data) return;
    // Once finished, the hash already includes the padding and cannot be extended. Further data
    // marks the context corrupted, and SHA1_Final then reports false.
    if (context->computed) {
        context->corrupted = 1;
        return;
    }
    if (context->corrupted) return;
    // The length in bits, kept as two words; beyond 2^64 bits the context is corrupted and the input dropped.
    const uint64_t before = static_cast<uint64_t>(context->lengthHigh) << 32 | context->lengthLow;
    const uint64_t added = static_cast<uint64_t>(length) << 3;
    // The first test catches a length whose bit count does not fit in 64 bits, the second a total
    // that wraps. Both come before the context's length, block or hash is changed.
    if ((length >> 61) != 0 || before + added < before) {
        context->corrupted = 1;
        return;
    }
    context->lengthLow = static_cast<uint32_t>(before + added);
    context->lengthHigh = static_cast<uint32_t>((before + added) >> 32);
    const auto* input = static_cast<const uint8_t*>(data);
    // Fill a started block first, then take whole blocks straight from the input.
    if (context->blockIndex > 0) {
        // With 60 bytes waiting and 100 arriving, 4 complete the block, 64 are then hashed
        // straight from the input, and 32 are left in the block.
        const size_t take = std::min(length, static_cast<size_t>(64 - context->blockIndex));
        memcpy(context->block + context->blockIndex, input, take);
        context->blockIndex = static_cast<int16_t>(context->blockIndex + take);
        input += take;
        length -= take;
        // The input is used up and the block is still not full. Going on would set blockIndex to 0
        // below and lose the bytes waiting there.
        if (context->blockIndex < 64) return;
        SHA1_ProcessBlock(context);
    }
    for (; length >= 64; input += 64, length -= 64) SHA1_Compress(context->hash, input);
    // Fewer than 64 bytes remain, so blockIndex stays below 64 between calls; SHA1_PadMessage
    // relies on that for its first write.
    memcpy(context->block, input, length);
    context->blockIndex = static_cast<int16_t>(length);
}

// Ends the message with 0x80, zeros and the 64-bit length in bits. For 3 message bytes, 0x80 goes
// to position 3, zeros to 4 through 55 and the length to 56 through 63.
static void SHA1_PadMessage(SHA1Context* context) {
    // With no room for the 8 length bytes after the 0x80, the padding spills into one more block.
    context->block[context->blockIndex++] = 0x80;
    // The index already counts the 0x80 byte: 55 message bytes still fit in one block, 56 do not.
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
        SHA1_ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
    // High word first and each word highest byte first, the opposite of MD5's order. A 3-byte
    // message has 24 bits, so byte 63 becomes 0x18 and bytes 56 to 62 are zero.
    const uint32_t words[2] = {context->lengthHigh, context->lengthLow};
    for (int w = 0; w < 2; w++) {
        for (int k = 0; k < 4; k++) context->block[56 + w * 4 + k] = uint8_t(words[w] >> (24 - 8 * k));
    }
    SHA1_ProcessBlock(context);
}

// The digest stays in context->hash as five words. A repeated call returns true without padding
// again, which would change the hash; a corrupted context gives false and is left as it is.
bool SHA1_Final(SHA1Context* context) {
    if (context->corrupted) return false;
    if (!context->computed) {
        SHA1_PadMessage(context);
        memset(context->block, 0, sizeof context->block);  // the message may be sensitive
        // Only after the padding, which writes these lengths into the last block.
        context->lengthLow = context->lengthHigh = 0;
        context->computed = 1;
    }
    return true;
}

// ---- base64 ----

static const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The output needs 4 characters for each started group of 3 bytes, plus the terminator: 4 bytes of
// data take 9. The result does not count the terminator. For null or empty data nothing is
// written, not even a terminator.
size_t Base64_Encode(const void* data, size_t length, char* output) {
    if (!data || length == 0 || !output) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    char* out = output;
    size_t i = 0;
    for (; i + 2 < length; i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes from the top: "Man" is 0x4D616E
        // and gives "TWFu".
        uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        *out++ = kBase64Alphabet[v >> 18];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = kBase64Alphabet[(v >> 6) & 63];
        *out++ = kBase64Alphabet[v & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits, and '=' fills the group
    // to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < length) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < length) v |= uint32_t(p[i + 1]) << 8;
        *out++ = kBase64Alphabet[v >> 18];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = i + 1 < length ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    return static_cast<size_t>(out - output);
}

// Inverse of the alphabet. The -1 also covers white space and line breaks, so Base64_Decode stops
// at them and does not skip them.
static int Base64_Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes until the text ends or a character outside the alphabet appears, and returns the bytes
// written. Output that does not fit is dropped without any sign in the result. Null text decodes
// to nothing but still gets the terminator if one is asked for.
size_t Base64_Decode(const char* text, size_t outputSize, void* output, bool terminate) {
    // No room even for the terminator: write nothing at all.
    if (!output || outputSize == 0) return 0;
    auto* out = static_cast<uint8_t*>(output);
    // One byte is kept back even when terminate is false, so a caller expecting n bytes has to
    // pass at least n + 1.
    const size_t limit = outputSize - 1;
    size_t written = 0;
    auto put = [&](uint32_t byte) {
        // Keeps written at or below limit, which is what puts the terminator at out[written]
        // inside the buffer.
        if (written < limit) out[written++] = static_cast<uint8_t>(byte);
    };

    uint32_t group = 0;
    int count = 0;
    for (const char* p = text; p && *p; p++) {
        int v = Base64_Value(static_cast<unsigned char>(*p));
        if (v < 0) break;  // '=' and every other character outside the alphabet end the text
        group = group << 6 | static_cast<uint32_t>(v);
        if (++count == 4) {
            // The group holds just 24 bits here, so the top byte needs no mask.
            put(group >> 16);
            put((group >> 8) & 0xFF);
            put(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // Padding is not required: the number of characters left over tells how many bytes they hold.
    // Two characters carry 12 bits, one byte and 4 spare bits, so "TQ" gives 0x4D0 and then 'M'. A
    // single one has only 6 bits and yields nothing.
    if (count == 2) {
        put(group >> 4);
    } else if (count == 3) {
        // Three characters carry 18 bits, two bytes and 2 spare bits: "TWE" gives 0x13584, from
        // which come 0x4D and 0x61.
        put(group >> 10);
        put((group >> 2) & 0xFF);
    }
    if (terminate) out[written] = 0;
    return written;
}

// ---- file positions ----

int32_t FilePos_ToInt32(int64_t position) { return static_cast<int32_t>(static_cast<uint32_t>(position)); }
// Widens with the sign, so positions within the int32 range survive the trip through
// FilePos_ToInt32 and back. Beyond it only the low 32 bits are kept: 2147483648 comes back as
// -2147483648.
int64_t FilePos_FromInt32(int32_t value) { return value; }
