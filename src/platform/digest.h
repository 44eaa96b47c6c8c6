// CRC-32, MD5, SHA-1 and base64, and the 64/32-bit file-position conversions. Nothing here allocates:
// callers pass the data and the output space.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 with the reflected polynomial 0xEDB88320, start value 0xFFFFFFFF and no final inversion
// (the complement of the usual CRC-32). Names and keys are hashed and stored as these values.
void CRC32_InitTable();
// True when every entry of the table agrees with a freshly computed one.
bool CRC32_CheckTable();
uint32_t CRC32_String(const char* text);  // null gives 0xFFFFFFFF
uint32_t CRC32_Buffer(const void* data, size_t length);
// Continue forms: take a running value in place of the start value and return the new one.
uint32_t CRC32_String(const char* text, uint32_t running);
uint32_t CRC32_Buffer(const void* data, size_t length, uint32_t running);

// MD5 (RFC 1321). MD5_Final leaves the 16 digest bytes in `digest`.
struct MD5Context {
    uint32_t count[2];  // bits hashed so far, low word first
    uint32_t state[4];  // A, B, C, D
    uint8_t buffer[64];
    uint8_t digest[16];
};
void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* data, size_t length);
void MD5_Final(MD5Context* context);

// SHA-1 (RFC 3174). After a successful SHA1_Final the five words of `hash` are the digest
// (printed in order with "%08x" they give the usual hex text).
struct SHA1Context {
    uint32_t hash[5];
    uint32_t lengthLow;  // message length in bits
    uint32_t lengthHigh;
    uint8_t block[64];
    int16_t blockIndex;
    int32_t computed;
    int32_t corrupted;  // input after the result, or a length beyond 2^64 bits
};
void SHA1_Init(SHA1Context* context);
void SHA1_Update(SHA1Context* context, const void* data, size_t length);
// False for a corrupted context; pads only on the first call.
bool SHA1_Final(SHA1Context* context);

// Base64 with the standard alphabet and '=' padding, no line breaks. Encode writes
// 4 * ceil(length / 3) characters and a NUL (nothing at all for length 0) and returns the character count.
size_t Base64_Encode(const void* data, size_t length, char* output);
// Decodes until '=', a character outside the alphabet or the end of the text; writes at most
// outputSize - 1 bytes, then a NUL when `terminate` is set. Returns the number of bytes decoded.
size_t Base64_Decode(const char* text, size_t outputSize, void* output, bool terminate);

// File positions are 64-bit; the whole-file digests size their reads with the low 32 bits.
int32_t FilePos_ToInt32(int64_t position);
int64_t FilePos_FromInt32(int32_t value);
