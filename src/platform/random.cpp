// WELL512a generator state, seeding and draws; 8-bit/16-bit text widening and narrowing.
#include "platform/random.h"

#include <array>
#include <cstddef>

#include "platform/memory.h"
#include "platform/platform_state.h"

namespace {

constexpr uint32_t kMaskOld = 0xDA442D20u;  // differs from the published constant in bit 2 only

}  // namespace

int32_t Random_Seed(int32_t seed) {
    g_Platform.random.seed = seed;
    g_Platform.random.words = Random_SeededWords(seed);
    g_Platform.random.index = 0;
    return seed;
}

int32_t Random_GetSeed() { return g_Platform.random.seed; }

void Random_UseOldVersion(bool flag) { g_Platform.random.mask = flag ? kMaskOld : kRandomMaskCurrent; }

uint32_t Random_Next() {
    uint32_t a = g_Platform.random.words[g_Platform.random.index];
    uint32_t c = g_Platform.random.words[(g_Platform.random.index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = g_Platform.random.words[(g_Platform.random.index + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    g_Platform.random.words[g_Platform.random.index] = a;
    const uint32_t d = a ^ ((a << 5) & g_Platform.random.mask);
    g_Platform.random.index = (g_Platform.random.index + 15) & 15;
    a = g_Platform.random.words[g_Platform.random.index];
    g_Platform.random.words[g_Platform.random.index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return g_Platform.random.words[g_Platform.random.index];
}

uint32_t Random_Next31() { return Random_Next() & 0x7FFFFFFFu; }

double Random_Real(double x) {
    // u * 2^-32 is exact in a double; the product by x is the only rounding (none for x == 1).
    return static_cast<double>(Random_Next()) * 0x1p-32 * x;
}

int32_t Random_Int(int32_t n) {
    const uint32_t u = Random_Next();
    // |n| as unsigned: INT32_MIN becomes 2147483648 without overflow.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (magnitude == 0) return 0;
    return static_cast<int32_t>(u % magnitude);
}

char16_t* Text_BytesToWide(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != '\0') ++length;
    auto* wide = static_cast<char16_t*>(CL_ALLOC((length + 1) * sizeof(char16_t)));
    for (size_t i = 0; i < length; ++i) {
        // Sign extension of the byte, as the 8-bit text was read through a signed char.
        const int16_t widened = static_cast<int8_t>(static_cast<uint8_t>(text[i]));
        wide[i] = static_cast<char16_t>(static_cast<uint16_t>(widened));
    }
    wide[length] = u'\0';
    return wide;
}

char* Text_WideToBytes(const char16_t* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != u'\0') ++length;
    auto* bytes = static_cast<char*>(CL_ALLOC(length + 1));
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(text[i] & 0xFFu);
    bytes[length] = '\0';
    return bytes;
}
