// Numbered binary and text files, the single-file text interface (slot 0 of the text table) and the
// module's start, shut-down and reset.
#include <cstring>
#include <string>

#include "data/builtins_file.h"
#include "data/data_state.h"
#include "data/file_handle.h"
#include "data/file_slots.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/file_paths.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/runtime_error.h"
#include "script/value.h"

namespace {

// Scripts address open files by slot number in the tables of g_Data.files, which also holds the
// ini, the find listing and the single file's end flag. An open picks a free slot, resolves the
// name, gets a FileHandle and marks the slot used last. Reads and writes then go through that
// handle, and closing writes it back or drops it and empties the slot. Scripts get numbers from 1,
// while text slot 0 is reached through Single(). File_CloseAll keeps pending output;
// File_DiscardAll and the two resets throw it away.
FileModule& Files() { return g_Data.files; }

// The lowest free slot from 1, or -1 with the runtime error.
int32_t FreeBinarySlot() {
    for (int32_t i = 1; i < kFileSlotCount; i++) {
        BinaryFileSlot& slot = Files().binary[i];
        if (slot.inUse) continue;
        CL_FREE(slot.path);
        CL_FREE(slot.name);
        slot.path = slot.name = nullptr;
        FileHandle_Discard(slot.handle);
        slot.handle = nullptr;
        // The slot is not reserved yet: inUse stays 0 until the open succeeds, so a failed open
        // uses up nothing.
        return i;
    }
    Code_RuntimeError("Cannot open another file (maximum exceeded).", false);
    return -1;
}

// Starts at 1 because text slot 0 belongs to the single file. The slot is taken only when the
// caller sets a state other than TEXT_FILE_FREE.
int32_t FreeTextSlot() {
    for (int32_t i = 1; i < kFileSlotCount; i++) {
        TextFileSlot& slot = Files().text[i];
        if (slot.state != TEXT_FILE_FREE) continue;
        CL_FREE(slot.path);
        CL_FREE(slot.name);
        slot.path = slot.name = nullptr;
        return i;
    }
    Code_RuntimeError("Cannot open another file (maximum exceeded).", false);
    return -1;
}

// The save-area path when the save area has the name, else the game-folder path when the game folder
// has it; else empty (found false).
std::string ResolveExisting(const char* name, bool* found) {
    char path[kLoadSavePathSize];
    *found = true;
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_ResolveWritePath(path, sizeof path, name);
        return path;
    }
    if (LoadSave_FileExists(name)) {
        LoadSave_ResolveReadPath(path, sizeof path, name);
        return path;
    }
    *found = false;
    return "";
}

// An empty result means the name was refused; callers test for that before they create folders or
// open.
std::string ResolveForWrite(const char* name) {
    char path[kLoadSavePathSize];
    LoadSave_ResolveWritePath(path, sizeof path, name);
    return path;
}

// The range is tested before the table is indexed, so a script may pass any number; 0, negative,
// too large and closed ones all give null.
BinaryFileSlot* ValidBinary(int32_t file) {
    if (file < 1 || file >= kFileSlotCount || !Files().binary[file].inUse) return nullptr;
    return &Files().binary[file];
}

// The state must match exactly, so a file open for writing cannot be read through its slot, nor
// the other way round.
TextFileSlot* TextSlot(int32_t file, int32_t state) {
    if (file < 1 || file >= kFileSlotCount || Files().text[file].state != state) return nullptr;
    return &Files().text[file];
}

// Each close answers true when the file's write-back was refused because it could not carry the written-file
// mark: the game is answered a failure.
bool CloseBinary(BinaryFileSlot& slot, bool write) {
    bool unmarked = false;
    if (write) FileHandle_Close(slot.handle, &unmarked);
    else FileHandle_Discard(slot.handle);
    slot.handle = nullptr;
    CL_FREE(slot.path);
    CL_FREE(slot.name);
    slot.path = slot.name = nullptr;
    slot.inUse = 0;
    return unmarked;
}

// Works as CloseBinary does, with the state in place of inUse. The single-file routines call it
// with write true even when slot 0 is empty or open for reading.
bool CloseText(TextFileSlot& slot, bool write) {
    bool unmarked = false;
    if (write) FileHandle_Close(slot.handle, &unmarked);
    else FileHandle_Discard(slot.handle);
    slot.handle = nullptr;
    CL_FREE(slot.path);
    CL_FREE(slot.name);
    slot.path = slot.name = nullptr;
    slot.state = TEXT_FILE_FREE;
    return unmarked;
}

// ---- the single file (slot 0): text mode, CR LF read as LF and every LF written as CR LF ----

TextFileSlot& Single() { return Files().text[0]; }

// Joins CR LF into one LF and returns a lone CR unchanged: the bytes a, CR, LF, b come out as a,
// LF, b and then -1. The end flag is set by the read that fails, not by the one that takes the
// last byte.
int32_t SingleReadChar() {
    FileHandle* handle = Single().handle;
    int32_t c = FileHandle_ReadChar(handle);
    if (c < 0) {
        Files().singleFileHitEnd = 1;
        return -1;
    }
    // position already stands on the byte after the CR; comparing it with size first keeps a CR at
    // the very end from reading beyond the data.
    if (c == '\r' && handle->position < handle->size && handle->data[handle->position] == '\n') {
        handle->position++;
        return '\n';
    }
    return c;
}

// text must not be null, as the loop reads it at once. "a\nb" goes out as 4 bytes: a, CR, LF, b.
void SingleWrite(const char* text) {
    std::string out;
    for (const char* s = text; *s; s++) {
        if (*s == '\n') out += '\r';
        out += *s;
    }
    if (!out.empty()) FileHandle_Write(out.data(), 1, static_cast<int32_t>(out.size()), Single().handle);
}

// The previous single file is closed and written back first, so it is gone even when the new one
// cannot be opened.
void SingleOpen(const char* name, const char* mode, int32_t state) {
    CloseText(Single(), true);
    FileHandle* handle = FileHandle_Open(name, mode);
    if (!handle) return;
    Single().handle = handle;
    Single().path = KXStrDup(name);
    Single().state = state;
    // The flag belongs to the module, not the slot; left over from the last file, it would make
    // F_FileEof answer 1 at once.
    Files().singleFileHitEnd = 0;
}

// The most bytes one F_FileReadString or F_FileReadln call returns; the rest waits for the next
// call. A line of 3000 characters read with F_FileReadString comes back as 1024, 1024 and 952.
constexpr int32_t kSingleLineLimit = 1024;

}  // namespace

// ---- module ----

void File_CloseAll() {
    // Counting from 0 includes the single file.
    for (int32_t i = 0; i < kFileSlotCount; i++) {
        if (Files().binary[i].inUse) CloseBinary(Files().binary[i], true);
        if (Files().text[i].state != TEXT_FILE_FREE) CloseText(Files().text[i], true);
    }
    if (IniFile* ini = Files().ini) {
        // Flush must run while the object still exists; the block it returns is freed here,
        // unread.
        CL_FREE(ini->Flush());
        delete ini;
        Files().ini = nullptr;
    }
    FileFindList& find = Files().find;
    for (int32_t i = 0; i < find.count; i++) CL_FREE(find.names[i]);
    CL_FREE(find.names);
    find = FileFindList{};
}

// Nothing is written back: content held in open handles is lost, and the ini is deleted without a
// Flush.
void File_DiscardAll() {
    for (int32_t i = 0; i < kFileSlotCount; i++) {
        CloseBinary(Files().binary[i], false);
        CloseText(Files().text[i], false);
    }
    delete Files().ini;
    Files().ini = nullptr;
    FileFindList& find = Files().find;
    for (int32_t i = 0; i < find.count; i++) CL_FREE(find.names[i]);
    CL_FREE(find.names);
    find = FileFindList{};
}

void File_ResetBinarySlots() {
    for (BinaryFileSlot& slot : Files().binary) CloseBinary(slot, false);
}

// Covers slot 0 as well, which is why the single file's end flag is cleared too.
void File_ResetTextSlots() {
    for (TextFileSlot& slot : Files().text) CloseText(slot, false);
    Files().singleFileHitEnd = 0;
}

// ---- binary files ----

CL_BUILTIN(F_FileBinOpen) {
    // Set first so that each early return below answers -1.
    Result_Real(result, -1);
    const char* name = Arg_String(argc, args, 0);
    const int32_t mode = Arg_Int32(argc, args, 1);
    int32_t file = FreeBinarySlot();
    if (file < 0) return;
    bool found = false;
    std::string path = ResolveExisting(name, &found);
    if (!found) path = ResolveForWrite(name);
    FileHandle* handle = nullptr;
    if (!path.empty()) {
        if (mode == 0) {
            handle = FileHandle_Open(name, "rb");
        } else {
            if (!found) File_CreatePathDirectories(path.c_str());
            // Mode 1 writes only; any other non-zero mode opens with "rw".
            handle = FileHandle_Open(name, mode == 1 ? "wb" : "rw");
        }
    }
    if (!handle) {
        DebugConsole->Output("Error opening binary file %s\n", name);
        // An empty path here means the save area refused the name, so an open that failed for
        // another reason is not reported as a refusal.
        if (mode != 0 && !found && path.empty()) LoadSave_ReportRefusedWrite("WARNING: ", name);
        if (mode == 0 && !found) LoadSave_ReportRefusedRead("WARNING: ", name);
        return;
    }
    BinaryFileSlot& slot = Files().binary[file];
    slot.path = KXStrDup(path.c_str());
    slot.name = KXStrDup(name);
    slot.handle = handle;
    slot.mode = mode;
    slot.inUse = 1;
    Result_Real(result, file);
}

// The slot survives: only the handle is closed, which writes the old content back, and the name
// kept in the slot opens it again. Mode becomes 1, so F_FileBinReadByte fails on this file
// afterwards.
CL_BUILTIN(F_FileBinRewrite) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    if (!slot) {
        Code_RuntimeError("Trying to rewrite unopened file.", false);
        return;
    }
    bool unmarked = false;
    FileHandle_Close(slot->handle, &unmarked);
    if (unmarked) Result_Real(result, -1);
    slot->handle = FileHandle_Open(slot->name, "wb+");
    FileHandle_Seek(slot->handle, 0, 0);
    slot->mode = 1;
}

// A result is set only when the write-back was refused; a normal close leaves it untouched.
CL_BUILTIN(F_FileBinClose) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    if (!slot) {
        Code_RuntimeError("Trying to close unopened file.", false);
        return;
    }
    if (CloseBinary(*slot, true)) Result_Real(result, -1);
}

CL_BUILTIN(F_FileBinPosition) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    if (!slot) return Code_RuntimeError("File is not opened.", false);
    Result_Real(result, FileHandle_Tell(slot->handle));
}

CL_BUILTIN(F_FileBinSize) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    if (!slot) return Code_RuntimeError("File is not opened.", false);
    Result_Real(result, slot->handle->size);
}

CL_BUILTIN(F_FileBinSeek) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    const int32_t position = Arg_Int32(argc, args, 1);
    if (!slot) return Code_RuntimeError("File is not opened.", false);
    FileHandle_Seek(slot->handle, position, 0);
}

CL_BUILTIN(F_FileBinReadByte) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    if (!slot) return Code_RuntimeError("File is not opened.", false);
    uint8_t byte = 0;
    // Mode 1 is tested first so that a write-only file is not read at all. A read that does not
    // deliver its one byte raises the same error.
    if (slot->mode == 1 || FileHandle_Read(&byte, 1, 1, slot->handle) != 1) {
        Code_RuntimeError("Error reading byte.", false);
        return;
    }
    Result_Real(result, byte);
}

CL_BUILTIN(F_FileBinWriteByte) {
    BinaryFileSlot* slot = ValidBinary(Arg_Int32(argc, args, 0));
    // Only the low 8 bits are kept: 300 is written as 44 and -1 as 255.
    const uint8_t byte = static_cast<uint8_t>(Arg_Int32(argc, args, 1) & 0xFF);
    if (!slot) return Code_RuntimeError("File is not opened.", false);
    // Other modes skip the write without an error.
    if (slot->mode == 1 || slot->mode == 2) FileHandle_Write(&byte, 1, 1, slot->handle);
}

// ---- text files ----

CL_BUILTIN(F_FileTextOpenFromString) {
    Result_Real(result, -1);
    int32_t file = FreeTextSlot();
    if (file < 0) return;
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_STRING) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_GetCString(Arg_Value(argc, args, 0));
    if (!text) text = "";
    TextFileSlot& slot = Files().text[file];
    slot.handle = FileHandle_FromBytes(text, static_cast<int32_t>(strnlen(text, kFileHandleMaxSize)));
    // No file stands behind this slot, so path is only a label and name stays null. The reading
    // state makes F_FileTextClose discard the handle instead of writing it back.
    slot.path = KXStrDup("FileFromString");
    slot.state = TEXT_FILE_READ;
    Result_Real(result, file);
}

namespace {

// Slot `file` takes the opened handle with the resolved path and the script's name; the result is the slot.
void TakeTextSlot(RValue& result, int32_t file, const std::string& path, const char* name, FileHandle* handle,
                  int32_t state) {
    // The slot owns the handle from here on, and CloseText releases it. The strings are duplicated
    // because the slot outlives the caller's copies.
    TextFileSlot& slot = Files().text[file];
    slot.path = KXStrDup(path.c_str());
    slot.name = KXStrDup(name);
    slot.handle = handle;
    slot.state = state;
    Result_Real(result, file);
}

}  // namespace

// The name is looked up before the open so that one found nowhere can be checked for a refused
// read; a file that exists but fails to open gets only the console line.
CL_BUILTIN(F_FileTextOpenRead) {
    Result_Real(result, -1);
    const char* name = Arg_String(argc, args, 0);
    int32_t file = FreeTextSlot();
    if (file < 0) return;
    bool found = false;
    std::string path = ResolveExisting(name, &found);
    if (!found) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        LoadSave_ReportRefusedRead("WARNING: ", name);
        return;
    }
    FileHandle* handle = FileHandle_Open(name, "rt");
    if (!handle) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    TakeTextSlot(result, file, path, name, handle, TEXT_FILE_READ);
}

namespace {

// The refusal test comes before the folders are made, so a refused name creates none.
void OpenTextForWriting(RValue& result, const char* name, const char* mode) {
    Result_Real(result, -1);
    int32_t file = FreeTextSlot();
    if (file < 0) return;
    std::string path = ResolveForWrite(name);
    if (path.empty()) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        // Told where every refused write is told: nothing the game writes to this file could be kept.
        LoadSave_ReportRefusedWrite("WARNING: ", name);
        return;
    }
    File_CreatePathDirectories(path.c_str());
    // Appending reads the save-area copy, else the shipped file: the extended text goes to the save
    // area and the shipped file stays as it is.
    FileHandle* handle = FileHandle_Open(name, mode);
    if (!handle) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    TakeTextSlot(result, file, path, name, handle, TEXT_FILE_WRITE);
}

}  // namespace

CL_BUILTIN(F_FileTextOpenWrite) { OpenTextForWriting(result, Arg_String(argc, args, 0), "w"); }

CL_BUILTIN(F_FileTextOpenAppend) { OpenTextForWriting(result, Arg_String(argc, args, 0), "a+"); }

// Only a number out of range raises the error; closing a slot in range that is not open has no
// effect.
CL_BUILTIN(F_FileTextClose) {
    const int32_t file = Arg_Int32(argc, args, 0);
    if (file < 1 || file >= kFileSlotCount) {
        Code_RuntimeError("Trying to close text file that has not been opened.", false);
        return;
    }
    TextFileSlot& slot = Files().text[file];
    // The state test keeps CloseText off a free slot, and only files open for writing are written
    // back.
    if ((slot.state == TEXT_FILE_READ || slot.state == TEXT_FILE_WRITE) && CloseText(slot, slot.state == TEXT_FILE_WRITE))
        Result_Real(result, -1);
    slot.state = TEXT_FILE_FREE;
}

namespace {

// When this returns null the error has already been raised, so callers just stop and leave the
// result untouched.
FileHandle* ReadingHandle(int32_t argc, RValue* args) {
    TextFileSlot* slot = TextSlot(Arg_Int32(argc, args, 0), TEXT_FILE_READ);
    if (!slot) Code_RuntimeError("File is not opened for reading.", false);
    return slot ? slot->handle : nullptr;
}

}  // namespace

// Stops in front of the line end and leaves it unread. From "ab\ncd" the first call gives "ab" and
// a second gives an empty string; F_FileTextReadln must take the "\n" before "cd" can be read.
CL_BUILTIN(F_FileTextReadString) {
    FileHandle* handle = ReadingHandle(argc, args);
    if (!handle) return;
    std::string text;
    for (;;) {
        int32_t c = FileHandle_ReadChar(handle);
        if (c < 0) break;
        if (c == '\r' || c == '\n') {
            handle->position--;
            break;
        }
        // Bytes of 0xFF are dropped here, while F_FileTextReadln keeps them.
        if (c != 0xFF) text += static_cast<char>(c);
    }
    Result_String(result, text.c_str());
}

CL_BUILTIN(F_FileTextReadReal) {
    FileHandle* handle = ReadingHandle(argc, args);
    if (!handle) return;
    double value = 0.0;
    FileHandle_ReadReal(handle, &value);
    Result_Real(result, value);
}

// Keeps the line end in the result: "ab\ncd" gives "ab\n", then "cd", then an empty string. A CR
// alone does not end the line.
CL_BUILTIN(F_FileTextReadln) {
    FileHandle* handle = ReadingHandle(argc, args);
    if (!handle) return;
    std::string text;
    for (;;) {
        int32_t c = FileHandle_ReadChar(handle);
        if (c < 0) break;
        text += static_cast<char>(c);
        if (c == '\n') break;
    }
    Result_String(result, text.c_str());
}

// Asks the handle where it stands now, while F_FileEof reports a read that has already failed.
CL_BUILTIN(F_FileTextEof) {
    FileHandle* handle = ReadingHandle(argc, args);
    if (handle) Result_Real(result, FileHandle_AtEnd(handle) ? 1 : 0);
}

CL_BUILTIN(F_FileTextEoln) {
    FileHandle* handle = ReadingHandle(argc, args);
    if (handle) Result_Real(result, FileHandle_AtLineEnd(handle) ? 1 : 0);
}

namespace {

FileHandle* WritingHandle(int32_t file) {
    TextFileSlot* slot = TextSlot(file, TEXT_FILE_WRITE);
    if (!slot) Code_RuntimeError("File not opened for writing.", false);
    return slot ? slot->handle : nullptr;
}

}  // namespace

CL_BUILTIN(F_FileTextWriteString) {
    const int32_t file = Arg_Int32(argc, args, 0);
    const char* text = Arg_StringOrNull(argc, args, 1);
    if (FileHandle* handle = WritingHandle(file)) FileHandle_WriteText(handle, text);
}

CL_BUILTIN(F_FileTextWriteReal) {
    const int32_t file = Arg_Int32(argc, args, 0);
    const double value = Arg_Real(argc, args, 1);
    if (FileHandle* handle = WritingHandle(file)) {
        char text[64];
        // %g keeps six significant digits, and the space separates numbers written one after
        // another: 3.14159265 becomes "3.14159 ".
        Crt_Snprintf(text, sizeof text, "%g ", value);
        FileHandle_WriteText(handle, text);
    }
}

CL_BUILTIN(F_FileTextWriteln) {
    if (FileHandle* handle = WritingHandle(Arg_Int32(argc, args, 0))) FileHandle_WriteText(handle, "\n");
}

// ---- the single file ----

CL_BUILTIN(F_FileOpenRead) {
    const char* name = Arg_String(argc, args, 0);
    CloseText(Single(), true);
    if (!name[0] || (!LoadSave_SaveFileExists(name) && !LoadSave_FileExists(name))) {
        LoadSave_ReportRefusedRead("WARNING: ", name);
        return;
    }
    SingleOpen(name, "r", TEXT_FILE_READ);
}

namespace {

// The name is checked before SingleOpen closes anything, so a refused name leaves the file already
// open as it was.
void SingleOpenForWriting(int32_t argc, RValue* args, const char* mode, const char* error) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    if (!name || !name[0] || ResolveForWrite(name).empty()) {
        Code_RuntimeError(error, false);
        return;
    }
    SingleOpen(name, mode, TEXT_FILE_WRITE);
}

}  // namespace

CL_BUILTIN(F_FileOpenWrite) { SingleOpenForWriting(argc, args, "w", "Error opening file for writing."); }

CL_BUILTIN(F_FileOpenAppend) { SingleOpenForWriting(argc, args, "a", "Error opening file for appending."); }

CL_BUILTIN(F_FileClose) {
    if (CloseText(Single(), true)) Result_Real(result, -1);
}

// Answers 1 only after a read ran past the end. With "ab\n" the first F_FileReadString stops at
// the line end and this still gives 0; the next one returns an empty string and sets the flag.
CL_BUILTIN(F_FileEof) {
    if (Single().state != TEXT_FILE_READ) return Code_RuntimeError("File is not opened for reading.", false);
    Result_Real(result, Files().singleFileHitEnd ? 1 : 0);
}

namespace {

bool SingleReading() {
    if (Single().state == TEXT_FILE_READ) return true;
    Code_RuntimeError("File not opened for reading.", false);
    return false;
}

bool SingleWriting() {
    if (Single().state == TEXT_FILE_WRITE) return true;
    Code_RuntimeError("File not opened for writing.", false);
    return false;
}

}  // namespace

// Consumes the line end but leaves it out of the result, so repeated calls walk the lines. A line
// of exactly 1024 characters leaves its line end for the next call, which then returns an empty
// string.
CL_BUILTIN(F_FileReadString) {
    if (!SingleReading()) return;
    std::string text;
    while (static_cast<int32_t>(text.size()) < kSingleLineLimit) {
        int32_t c = SingleReadChar();
        if (c < 0 || c == '\n' || c == '\r') break;
        text += static_cast<char>(c);
    }
    Result_String(result, text.c_str());
}

// Keeps the LF in the result and, unlike F_FileReadString, reads on past a lone CR.
CL_BUILTIN(F_FileReadln) {
    if (!SingleReading()) return;
    std::string text;
    while (static_cast<int32_t>(text.size()) < kSingleLineLimit) {
        int32_t c = SingleReadChar();
        if (c < 0) break;
        text += static_cast<char>(c);
        if (c == '\n') break;
    }
    Result_String(result, text.c_str());
}

CL_BUILTIN(F_FileReadReal) {
    if (!SingleReading()) return;
    // The number is read straight from the handle, not through SingleReadChar, so the end flag has
    // to be set by hand below.
    FileHandle* handle = Single().handle;
    double value = 0.0;
    FileHandle_ReadReal(handle, &value);
    // The conversion looks one character past the number: at the end that read fails.
    if (FileHandle_AtEnd(handle)) Files().singleFileHitEnd = 1;
    Result_Real(result, value);
}

CL_BUILTIN(F_FileWriteString) {
    const char* text = Arg_StringOrNull(argc, args, 0);
    // SingleWriting comes first so that a file not open for writing is reported even when the text
    // is null.
    if (SingleWriting() && text) SingleWrite(text);
}

CL_BUILTIN(F_FileWriteReal) {
    const double value = Arg_Real(argc, args, 0);
    if (!SingleWriting()) return;
    char text[400];
    // Right-aligned in ten columns with four decimals: 3.14159 becomes four spaces and "3.1416".
    // The largest double has 309 digits before the point, which still fits in the buffer.
    Crt_Snprintf(text, sizeof text, "%10.4f", value);
    SingleWrite(text);
}

CL_BUILTIN(F_FileWriteln) {
    if (SingleWriting()) SingleWrite("\n");
}
