// One chunk of a data file at a time: the first byte picks the chunk's tag, the rest is its body, loaded
// through both passes as the only chunk of a FORM. Offsets inside the body count from the file's start,
// 16 bytes before the body.
#include <cstring>
#include <vector>

#include "fuzz_target.h"

namespace {

constexpr const char* kTags[] = {"LANG", "FONT", "SPRT", "BGND", "PATH", "TMLN", "OBJT", "ROOM", "TPAG",
                                 "TXTR", "OPTN", "SCPT", "GEN8", "CODE", "VARI", "FUNC", "STRG", "GEN7"};

void PutU32(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }

}  // namespace

CL_FUZZ_TARGET(chunks) {
    if (size < 1) return 0;
    const size_t body = size - 1;
    std::vector<uint8_t> file(16 + body);
    memcpy(file.data(), "FORM", 4);
    PutU32(file.data() + 4, static_cast<uint32_t>(8 + body));
    memcpy(file.data() + 8, kTags[data[0] % (sizeof kTags / sizeof kTags[0])], 4);
    PutU32(file.data() + 12, static_cast<uint32_t>(body));
    if (body) memcpy(file.data() + 16, data + 1, body);
    Fuzz_LoadGame(file.data(), file.size());
    Fuzz_ForgetGame();
    return 0;
}
