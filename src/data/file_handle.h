// An open game file: the whole file is read into memory when it is opened, reads and writes work on
// that copy, and a handle opened for writing replaces the file with it when it is closed; one opened for
// appending adds what was written after the copy's end to the end of the file as it is then.
#pragma once
#include <cstdint>

struct FileHandle {
    uint8_t* data = nullptr;  // memory-manager block of `capacity` bytes
    int32_t size = 0;         // the file's length; writes past it extend it
    int32_t capacity = 0;     // grows geometrically, so byte-by-byte writes stay linear
    int32_t position = 0;     // may lie past the size after a seek
    uint8_t textMode = 0;     // mode letter t: a UTF-8 byte-order mark is skipped on open
    char* path = nullptr;     // the name as given to the open, kept only for writing
    uint8_t writeBack = 0;    // the data replaces the file at close
    int32_t appendFrom = -1;  // opened for appending: the size read, after which the bytes are added at close
                              // to the file's end, keeping what others added meanwhile; -1 once a write lands
                              // before it (the data then replaces the file)
};

// The largest file a handle holds.
constexpr int32_t kFileHandleMaxSize = INT32_MAX - 1;

// Mode letters: r reads, w writes (the file is replaced at close), a reads, writes and starts at the
// end (what is written goes to the file's end at close), + writes, t is text mode; other letters are ignored. A file is read from the save area when it
// is there, else from the game folder. Null when reading was asked without writing and the file is in
// neither place, or when no letter asked for anything.
FileHandle* FileHandle_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes (never written back).
FileHandle* FileHandle_FromBytes(const void* bytes, int32_t length);
// Writes a writing handle's bytes back through the sandbox, or adds an appending one's new bytes to the file's
// end (false when that failed; *unmarked, when given, whether it was refused because the file could not carry
// the written-file mark), then frees it.
bool FileHandle_Close(FileHandle* handle, bool* unmarked = nullptr);
// Frees the handle without writing anything.
void FileHandle_Discard(FileHandle* handle);

int32_t FileHandle_Tell(const FileHandle* handle);
// Origin 0 from the start (negative gives 0, past the end allowed), 1 relative (stops at 0), 2 back
// from the end (the offset clamped to 0..size); any other origin changes nothing. The new position.
int32_t FileHandle_Seek(FileHandle* handle, int32_t offset, int32_t origin);
bool FileHandle_AtEnd(const FileHandle* handle);
// At the end, or before a CR or LF.
bool FileHandle_AtLineEnd(const FileHandle* handle);
// The next byte 0..255; at the end -1 (the position still advances).
int32_t FileHandle_ReadChar(FileHandle* handle);
// Skips white space, then reads the longest decimal number ('.' as the point whatever the locale,
// also "inf" and "nan" forms) into *value (0 when none). The characters consumed.
int32_t FileHandle_ReadReal(FileHandle* handle, double* value);
// Copies min(size * count, bytes left) bytes; the bytes copied.
int32_t FileHandle_Read(void* destination, int32_t elementSize, int32_t elementCount, FileHandle* handle);
// Writes size * count bytes at the position (a gap after a seek past the end reads as zeros); the
// bytes written (0 when the file would pass kFileHandleMaxSize).
int32_t FileHandle_Write(const void* source, int32_t elementSize, int32_t elementCount, FileHandle* handle);
// Writes the text with every LF not already after a CR written as CR LF; the bytes written.
int32_t FileHandle_WriteText(FileHandle* handle, const char* text);
