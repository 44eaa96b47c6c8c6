// Ini files: sections of key = value lines held in memory, newest first, and written back as
// [section] and key="value" lines ended by CR LF.
#pragma once
#include <cstddef>
#include <cstdint>

struct IniKey {
    IniKey* next;
    char* key;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;  // newest first
    char* name;
};

class IniFile {
public:
    IniFile() = default;
    ~IniFile() { Close(); }
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file from the save area when it is there, else from the game folder, and parses
    // it; a missing file gives an empty object that keeps the name. With log set the whole text
    // goes to DebugConsole (not while a debugger is attached).
    void Open(const char* name, bool log);
    // Open from the game folder only, never the save area: the runtime's own options file, which a game
    // must not be able to replace for its next run. A file saved as UTF-16 with its byte-order mark is
    // read as the same text in UTF-8.
    void OpenFromGameFolder(const char* name, bool log);
    // Parses a copy of the text; the object has no name, so a flush writes no file.
    void OpenFromString(const char* text);

    // Exact, case-sensitive lookups; of duplicates, the one read last.
    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;

    // The stored text, or the default pointer itself.
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    // Leading decimal digits with optional blanks and sign (0 when there are none), clamped to
    // int32; the default when the key is absent.
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    // A decimal number in the "C" locale whatever the user's locale, rounded to single precision.
    float ReadFloat(const char* section, const char* key, float defaultValue) const;

    // Creates the section and key when missing and stores a copy of the value (null stores "").
    // The section "SYSTEM_COMMAND" is reserved: key "INI_FILE_FLUSH" with value "NOW" flushes the
    // file, anything else there is ignored. False for a null section or key.
    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // A new memory-manager text of the whole object (the caller frees it). When the object is
    // dirty and has a name, the text is written to the save area first; *unmarked (when given) is set to
    // whether that write was refused because the file could not carry the written-file mark.
    char* Flush(bool* unmarked = nullptr);
    void Close();

    const char* FileName() const { return m_pFileName; }
    bool IsDirty() const { return m_Dirty; }
    IniSection* Sections() const { return m_pSections; }

private:
    void Load(const char* name, bool fromSave, bool log, bool readUtf16);
    void Parse(char* text, int32_t size);
    void SkipBlanks();
    char* Cut(int32_t from, int32_t to) const;

    char* m_pFileName = nullptr;
    int32_t m_Size = 0;
    IniSection* m_pSections = nullptr;
    int32_t m_Position = 0;
    char* m_pText = nullptr;
    int32_t m_Line = 0;
    bool m_Dirty = false;
};

// Frees the variable's old text and stores a copy of the text without its leading and trailing
// ASCII blanks and control bytes (bytes of 0x80 and above are UTF-8, never blanks). A null text
// stores null.
void Text_Trim(char** variable, const char* text);
// As Text_Trim, but every byte whose signed value is at most 32 is a blank, so bytes of 0x80 and
// above go from the ends too: for names, which hold ASCII only and lose a letter's bytes whole.
void Text_TrimName(char** variable, const char* text);
// The UTF-8 form of bytes that start with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian), without the mark, in a new memory-manager block ended by a zero that *length does not
// count; a unit of a broken surrogate pair becomes U+FFFD and an odd last byte is dropped. Null when
// there is no such mark.
char* Text_FromUtf16(const void* bytes, size_t size, size_t* length);
// 1-based position of the needle in the text; 0 when absent or either is null.
int Text_Pos(const char* needle, const char* text);
