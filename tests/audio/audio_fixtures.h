// Reading the committed sound fixtures (tests/fixtures/audio) into memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Turns a fixture file into bytes and bytes into 16-bit samples; a file that cannot be opened
// gives an empty vector, which the tests check for before using it.
inline std::vector<uint8_t> ReadAudioFixture(const std::string& name) {
    std::ifstream in(std::string(CL_FIXTURES_DIR) + "/audio/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<int16_t> ToSamples16(const std::vector<uint8_t>& bytes) {
    // Pairs are read low byte first (0x34, 0x12 gives 0x1234), and halving the size drops an odd
    // last byte.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}
