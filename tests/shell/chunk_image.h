// A FORM image of one chunk for chunk-reader tests: the chunk's texts go first in a "TEXT" chunk, so
// their file offsets are known before the body is written.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/game_file.h"
#include "platform/memory.h"

namespace chunkimage {

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A FORM image of one chunk (tag, body) followed by a TEXT chunk holding texts; offsets of the texts
// are file offsets, known before the body is written: the texts come first in a "TEXT" chunk.
class Image {
public:
    // Adds a text and gives its file offset.
    uint32_t Text(const std::string& text) {
        uint32_t offset = static_cast<uint32_t>(16 + m_texts.size());
        m_texts.insert(m_texts.end(), text.begin(), text.end());
        m_texts.push_back(0);
        return offset;
    }
    // Builds the image, hands it to the data file and gives the chunk body's address.
    const uint8_t* Load(const char* tag, const std::vector<uint8_t>& body) {
        while (m_texts.size() % 4) m_texts.push_back(0);
        std::vector<uint8_t> file(8);
        memcpy(file.data(), "FORM", 4);
        auto chunk = [&](const char* t, const std::vector<uint8_t>& b) {
            size_t at = file.size();
            file.resize(at + 8);
            memcpy(file.data() + at, t, 4);
            PutU32(file, at + 4, static_cast<uint32_t>(b.size()));
            file.insert(file.end(), b.begin(), b.end());
        };
        chunk("TEXT", m_texts);
        size_t bodyAt = file.size() + 8;
        chunk(tag, body);
        PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
        uint8_t* block = static_cast<uint8_t*>(CL_ALLOC(file.size()));
        memcpy(block, file.data(), file.size());
        GameFile_SetImage(block, static_cast<uint32_t>(file.size()));
        return block + bodyAt;
    }

private:
    std::vector<uint8_t> m_texts;
};

}  // namespace chunkimage
