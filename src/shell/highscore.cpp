/*
 * Keeps a ranked score table in g_Shell.highScore, best score first, and moves it between scripts,
 * the screen and a save file. HighScore_Add inserts an entry and sets the changed flag.
 * HighScore_SaveIfChanged writes only while that flag is set, and HighScore_FromBytes clears it
 * once the table has been read. Callers count places from 1 while the array counts from 0. The
 * built-ins at the end pass script arguments to these functions or store display settings. The
 * record encoder and decoder work on their arguments alone and do not touch the table.
 */
#include "shell/highscore.h"

#include <cstdio>
#include <cstring>

#include "assets/text.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/value.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";
constexpr uint32_t kLongestName = 256;

ShellHighScoreState& Table() { return g_Shell.highScore; }

// Low byte first, to match LE_ReadU32 on the way back: 0x00000102 becomes 02 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

bool ValidPlace(int32_t place) { return place >= 1 && place <= kHighScorePlaces; }

}  // namespace

void HighScore_Reset() {
    // The empty-place name is copied into each entry, so changing it later does not rename places
    // already filled.
    for (HighScoreEntry& entry : Table().entries) entry = {Table().nobody, true, 0};
}

void HighScore_Clear() { HighScore_Reset(); }

void HighScore_Add(const char* name, int32_t score) {
    ShellHighScoreState& table = Table();
    // Equal scores keep their order, the newcomer going below them: adding 40 to 50, 40, 40, 10
    // stops at index 3, the fourth place.
    int32_t place = 0;
    while (place < kHighScorePlaces && table.entries[place].score >= score) ++place;
    if (place == kHighScorePlaces) return;
    // Moves entries down starting from the last, so each is copied before it is overwritten; the
    // old last entry drops out.
    for (int32_t i = kHighScorePlaces - 1; i > place; --i) table.entries[i] = table.entries[i - 1];
    table.entries[place] = {name ? name : "", name != nullptr, score};
    table.lastPlace = place;
    table.changed = true;
}

std::vector<uint8_t> HighScore_ToBytes() {
    // The second group of four bytes holds the place of the total length, which is known only once
    // all the entries are written.
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const HighScoreEntry& entry : Table().entries) {
        if (!entry.named) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        // The stored length leaves out the padding. A five-letter name takes 4 + 5 + 3 + 4 = 16
        // bytes, so each entry starts on a multiple of four.
        PutU32(out, static_cast<uint32_t>(entry.name.size()));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        while (out.size() % 4) out.push_back(0xF0);
        PutU32(out, static_cast<uint32_t>(entry.score));
    }
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return out;
}

bool HighScore_FromBytes(const uint8_t* data, size_t size) {
    // The size test comes before the reads of the first eight bytes. Data shorter than its stored
    // length is refused, while extra bytes at the end are accepted.
    if (!data || size < 8 || memcmp(data, "HISC", 4) != 0 || size < LE_ReadU32(data + 4)) return false;
    ShellHighScoreState& table = Table();
    size_t at = 8;
    for (HighScoreEntry& entry : table.entries) {
        // Every read stays inside the file: an entry cut short ends the reading, keeping the rest.
        if (at + 4 > size) break;
        const uint32_t n = LE_ReadU32(data + at);
        if (n > kLongestName) break;
        // Rounds up to a multiple of four as the writer does: 5 gives 8, and 8 stays 8.
        const size_t padded = (static_cast<size_t>(n) + 3) & ~static_cast<size_t>(3);
        if (at + 4 + padded + 4 > size) break;
        entry.named = n > 0;
        entry.name.assign(reinterpret_cast<const char*>(data + at + 4), n);
        entry.score = static_cast<int32_t>(LE_ReadU32(data + at + 4 + padded));
        at += 4 + padded + 4;
    }
    // The table now stands for what was read, so it needs no saving until the next HighScore_Add.
    table.changed = false;
    return true;
}

void HighScore_Init() {
    int size = 0;
    void* data = LoadSave_ReadFileFromSave(kFileName, &size);
    if (!data) return;
    HighScore_FromBytes(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
    CL_FREE(data);
}

void HighScore_SaveIfChanged() {
    if (!Table().changed) return;
    Table().changed = false;
    // Through the sandbox's folder handle and a temporary name renamed over the old file.
    const std::vector<uint8_t> bytes = HighScore_ToBytes();
    LoadSave_WriteWholeFileOrLog("WARNING: The high-score table could not be saved, ", kFileName, bytes.data(),
                                 static_cast<int>(bytes.size()));
}

const char* HighScore_Name(int32_t place) {
    // Place 1 is entries[0]. The pointer leads into the table's own string, so it must not be kept
    // across a change to that entry.
    return ValidPlace(place) ? Table().entries[place - 1].name.c_str() : "";
}

int32_t HighScore_Value(int32_t place) { return ValidPlace(place) ? Table().entries[place - 1].score : 0; }

bool HighScore_Changed() { return Table().changed; }

std::string HighScore_EncodeRecord(int32_t gameId, int32_t value, const char* text) {
    // The first four bytes carry the value, the next twelve stay zero, and the text follows from
    // byte 16 without a terminator.
    std::vector<uint8_t> bytes(16, 0);
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    if (text) bytes.insert(bytes.end(), text, text + strlen(text));
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Shifts each byte by the game id and its position counted from 1, keeping the low 8 bits.
        // With id 10 and value 1 the first byte is 1 + 10 + 1 = 12, written as "AM".
        const uint8_t b = static_cast<uint8_t>(bytes[i] + static_cast<uint32_t>(gameId) + static_cast<uint32_t>(i + 1));
        out.push_back(static_cast<char>('A' + (b >> 4)));
        out.push_back(static_cast<char>('A' + (b & 15)));
    }
    return out;
}

bool HighScore_DecodeRecord(int32_t gameId, const char* record, int32_t* value, std::string* text) {
    const size_t length = record ? strlen(record) : 0;
    // 32 letters are the 16 leading bytes, so the fixed reads below stay inside the vector.
    if (length % 2 || length < 32) return false;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < length; i += 2) {
        const int high = record[i] - 'A', low = record[i + 1] - 'A';
        if (high < 0 || high > 15 || low < 0 || low > 15) return false;
        // Here bytes.size() + 1 is the position the encoder added, so "AM" with id 10 gives 12 -
        // 10 - 1 = 1 again.
        bytes.push_back(static_cast<uint8_t>((high << 4 | low) - static_cast<uint32_t>(gameId) -
                                             static_cast<uint32_t>(bytes.size() + 1)));
    }
    *value = static_cast<int32_t>(LE_ReadU32(bytes.data()));
    text->assign(bytes.begin() + 16, bytes.end());
    return true;
}

void HighScore_Draw(float x1, float y1, float x2, float y2) {
    // Whole-number division: from 10 to 215 the step is 205 / 10 = 20.
    const int32_t step = (static_cast<int32_t>(y2) - static_cast<int32_t>(y1)) / kHighScorePlaces;
    float y = y1;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        Text_Draw(x1, y, HighScore_Name(place), -1, -1);
        // The longest value, -2147483648, needs 11 characters and a terminator.
        char score[16];
        snprintf(score, sizeof score, "%d", HighScore_Value(place));
        Text_Draw(x2 - static_cast<float>(Text_Width(score, -1)), y, score, -1, -1);
        y += static_cast<float>(step);
    }
}

// ---- Built-ins ---------------------------------------------------------------------------------------------

CL_BUILTIN(F_HighscoreShow) {
    (void)Arg_Int32(argc, args, 0);
    IO_Clear();
}
CL_BUILTIN(F_HighscoreSetBackground) { Table().display.background = Arg_Int32(argc, args, 0); }
CL_BUILTIN(F_HighscoreSetBorder) { Table().display.border = Arg_Bool(argc, args, 0); }
CL_BUILTIN(F_HighscoreSetFont) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    // Without a name the size is left alone too.
    if (!name) return;
    Table().display.fontName = name;
    Table().display.fontSize = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_HighscoreSetStrings) {
    ShellHighScoreState& table = Table();
    table.caption = Arg_String(argc, args, 0);
    table.nobody = Arg_String(argc, args, 1);
    table.escape = Arg_String(argc, args, 2);
}
CL_BUILTIN(F_HighscoreSetColors) {
    HighScoreDisplay& d = Table().display;
    d.background = Arg_Int32(argc, args, 0);
    d.colourNew = Arg_Int32(argc, args, 1);
    d.colourOther = Arg_Int32(argc, args, 2);
}
CL_BUILTIN(F_HighscoreShowExt) {
    HighScoreDisplay& d = Table().display;
    (void)Arg_Int32(argc, args, 0);
    d.background = Arg_Int32(argc, args, 1);
    d.border = Arg_Bool(argc, args, 2);
    d.colourNew = Arg_Int32(argc, args, 3);
    d.colourOther = Arg_Int32(argc, args, 4);
    d.fontName = Arg_String(argc, args, 5);
    d.fontSize = Arg_Int32(argc, args, 6);
    IO_Clear();
}
CL_BUILTIN(F_HighscoreClear) { HighScore_Clear(); }
CL_BUILTIN(F_HighscoreAdd) { HighScore_Add(Arg_String(argc, args, 0), Arg_Int32(argc, args, 1)); }
CL_BUILTIN(F_HighscoreAddCurrent) {
    HighScore_Add("DEFAULT", g_World.variables.score);
    IO_Clear();
}
CL_BUILTIN(F_HighscoreValue) { Result_Real(result, HighScore_Value(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_HighscoreName) { Result_String(result, HighScore_Name(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_DrawHighscore) {
    HighScore_Draw(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3));
}
