// Audio-group files made in memory for the tests: "FORM", size, "AUDO", chunk size, then the AUDO body
// whose offsets count from byte 0.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace cltest {

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); }

inline std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& entries) {
    const auto count = static_cast<uint32_t>(entries.size());
    std::vector<uint8_t> file(16 + 4 + 4 * entries.size());
    memcpy(file.data(), "FORM", 4);
    memcpy(file.data() + 8, "AUDO", 4);
    PutU32(file, 16, count);
    for (size_t i = 0; i < entries.size(); ++i) {
        PutU32(file, 20 + 4 * i, static_cast<uint32_t>(file.size()));
        std::vector<uint8_t> length(4);
        PutU32(length, 0, static_cast<uint32_t>(entries[i].size()));
        file.insert(file.end(), length.begin(), length.end());
        file.insert(file.end(), entries[i].begin(), entries[i].end());
    }
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    PutU32(file, 12, static_cast<uint32_t>(file.size() - 16));
    return file;
}

}  // namespace cltest
