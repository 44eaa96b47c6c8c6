// The program's pseudo-random generator (WELL512a) and the plain 8-bit/16-bit text conversions.
// Main thread only: the generator state has no lock.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t kRandomMaskCurrent = 0xDA442D24u;

// Each word is the 15-bit output of the C runtime's rand() step, chained from the seed.
constexpr std::array<uint32_t, 16> Random_SeededWords(int32_t seed) {
    std::array<uint32_t, 16> words{};
    uint32_t x = static_cast<uint32_t>(seed);
    for (uint32_t& word : words) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    return words;
}

// Constant-initialised as seed 0, so the first draw after start-up is already that of seed 0.
struct RandomState {
    std::array<uint32_t, 16> words = Random_SeededWords(0);
    uint32_t index = 0;
    int32_t seed = 0;
    uint32_t mask = kRandomMaskCurrent;
};

// Re-seeds the generator and remembers the seed for read-back; returns the seed.
int32_t Random_Seed(int32_t seed);
// The seed last given to Random_Seed (0 from start-up until a game re-seeds).
int32_t Random_GetSeed();
// Old releases drew with a tempering mask one bit short; games may ask for those draws.
void Random_UseOldVersion(bool flag);

// One generator step.
uint32_t Random_Next();
// One generator step with bit 31 cleared.
uint32_t Random_Next31();
// One step scaled into [0, x) for positive x.
double Random_Real(double x);
// One step modulo |n|: 0 .. |n| - 1. n == 0 still takes its step and gives 0.
int32_t Random_Int(int32_t n);

// New memory-manager block: one 16-bit character per byte, sign-extended (0x80..0xFF become
// 0xFF80..0xFFFF), 0-terminated. Null gives null. The caller frees it with CL_FREE.
char16_t* Text_BytesToWide(const char* text);
// New memory-manager block holding the low byte of each character, 0-terminated. Null gives null.
char* Text_WideToBytes(const char16_t* text);
