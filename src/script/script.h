// Scripts: named, callable compiled code. The script chunk lists them by index; each names its code in
// the code chunk. Loading, preparing their code, finding them and calling them for an instance pair.
#pragma once
#include <cstdint>

struct RValue;
class CInstance;
class CCode;

class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Makes the script's code: a new CCode for its code index; false in a game without a code chunk.
    bool Compile();
    CCode* GetCode() const { return m_code; }
    // The script's source text: its own copy for a game without compiled code, else an empty text.
    const char* GetText() const { return m_text ? m_text : ""; }
    const char* GetName() const { return m_name; }
    int32_t GetCodeIndex() const { return m_codeIndex; }

    void SetCodeIndex(int32_t index) { m_codeIndex = index; }
    void SetText(const char* text);  // keeps a copy

private:
    CCode* m_code = nullptr;
    int32_t m_codeIndex = -1;
    char* m_text = nullptr;
    const char* m_name;
};

// The script chunk's table, handed down by its reader (data/chunk_scpt.cpp) after Script_Clear: its size,
// then each entry that is not empty, with its name and its code index (without a code chunk: its source
// text). At the end, with the object layer on, every script whose name has no '@' becomes a function
// object on the global object.
void Script_BeginTable(uint32_t count);
void Script_AddEntry(uint32_t index, const char* name, int32_t codeIndex, const char* text);
void Script_EndTable();
// Makes every script's code in index order; the first failure is the fatal
// "COMPILATION ERROR in Script: %s\n%s".
bool Script_Prepare();

int32_t Script_Count();
bool Script_Exists(int32_t index);
CScript* Script_Get(int32_t index);
// The name copy of an index; "<undefined>" outside the table or for an empty index.
const char* Script_GetName(int32_t index);
// The first index whose script has that name (byte for byte), else -1.
int32_t Script_Find(const char* name);

// Runs a script with arguments for an instance pair. False (nothing released) for an index without a
// script; otherwise the arguments become the running script's, the code runs, the arguments are
// released and left undefined, and the previous arguments are restored.
bool Script_Call(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args);

// Deletes every script and frees the table with its name copies: Script_Clear before a new script chunk,
// Script_Free at shut-down.
void Script_Clear();
void Script_Free();
