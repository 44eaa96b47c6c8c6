// Variable name tables.
#include "script/variable_names.h"

#include <cstring>

#include "platform/little_endian.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "script/object.h"

namespace {

// Keeps the script variable names in tables and converts between names and ids, where an id is a
// table index plus kVariableIdBase. Code_Variable_Init empties and sizes the shared tables in
// g_Script.variables, Code_Variable_Add then fills entries inside those sizes, and
// Code_Variable_LoadLocals installs the per-code local names. Run-time lookups search a table and
// may append to it, while the naming functions go from id back to text. The newLayout flag decides
// whether run-time names live in instanceNames or dynamicNames. Tables own copies of their
// strings, so callers keep ownership of what they pass in.
char* CopyName(const char* name) {
    if (!name) return nullptr;
    size_t length = strlen(name) + 1;
    auto* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, name, length);
    return copy;
}

void FreeTable(VariableNameTable& table) {
    for (int32_t i = 0; i < table.count; i++) CL_FREE(table.names[i]);
    CL_FREE(table.names);
    // The reset leaves a valid empty table, which Append can grow again from zero.
    table = {nullptr, 0, 0};
}

// Entries start null, meaning "no name yet", and count equals capacity, so the first Append after
// sizing has to grow the table.
void SizeTable(VariableNameTable& table, int32_t count) {
    FreeTable(table);
    if (count <= 0) return;
    table.names = static_cast<char**>(CL_CALLOC(static_cast<size_t>(count) * sizeof(char*)));
    table.count = table.capacity = count;
}

// Does not look for duplicates: callers run IndexOf first, so an existing name keeps its index.
int32_t Append(VariableNameTable& table, const char* name) {
    if (table.count == table.capacity) {
        // A table sized for 3 names grows to 16, one sized for 20 grows to 40. Slots from count up
        // to capacity are not initialised, so loops must stop at count.
        int32_t capacity = table.capacity < 16 ? 16 : table.capacity * 2;
        CL_RESIZE(table.names, static_cast<size_t>(capacity) * sizeof(char*));
        table.capacity = capacity;
    }
    table.names[table.count] = CopyName(name);
    return table.count++;
}

// Index of the first entry equal to the name; empty entries are skipped.
int32_t IndexOf(const VariableNameTable& table, const char* name) {
    if (!name) return -1;
    // The lowest index wins when a name occurs twice.
    for (int32_t i = 0; i < table.count; i++) {
        if (table.names[i] && strcmp(table.names[i], name) == 0) return i;
    }
    return -1;
}

// The result points into the table and is valid only until that entry is replaced or the table is
// freed.
const char* NameAt(const VariableNameTable& table, int32_t index) {
    if (index < 0 || index >= table.count || !table.names[index]) return kUnknownVariableName;
    return table.names[index];
}

// Does not touch g_Script, so a caller freeing the installed tables must also reset or replace the
// pointer and count there.
void FreeLocalTables(VariableLocalNames* tables, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        CL_FREE(tables[i].codeName);
        for (int32_t j = 0; j < tables[i].count; j++) CL_FREE(tables[i].names[j]);
        CL_FREE(tables[i].names);
    }
    CL_FREE(tables);
}

// Keeps -1 as the "not found" result instead of shifting it into the id range; index 3 becomes
// kVariableIdBase + 3.
int32_t ToId(int32_t index) { return index < 0 ? -1 : index + kVariableIdBase; }

// Reads of the FUNC chunk's locals block, every offset checked against its block.
class LocalsReader {
public:
    LocalsReader(const uint8_t* block, size_t length, const uint8_t* data, size_t dataLength)
        : m_block(block), m_length(length), m_data(data), m_dataLength(dataLength) {}

    bool ReadInt(int32_t* value) {
        // The position advances only after this check, so it never passes m_length and the
        // unsigned subtraction cannot wrap.
        if (m_length - m_position < 4) return false;
        const uint8_t* p = m_block + m_position;
        *value = LE_ReadI32(p);
        m_position += 4;
        return true;
    }

    size_t Remaining() const { return m_length - m_position; }

    // A name at an offset of the game data: null for offset 0, false when it does not end inside it.
    bool NameAt(int32_t offset, char** name) {
        *name = nullptr;
        if (offset == 0) return true;
        if (offset < 0 || static_cast<size_t>(offset) >= m_dataLength) return false;
        // Finding the terminator inside the data first keeps the strlen in CopyName from running
        // past its end.
        const void* end = memchr(m_data + offset, 0, m_dataLength - static_cast<size_t>(offset));
        if (!end) return false;
        *name = CopyName(reinterpret_cast<const char*>(m_data + offset));
        return true;
    }

private:
    const uint8_t* m_block;
    size_t m_length;
    const uint8_t* m_data;
    size_t m_dataLength;
    size_t m_position = 0;
};

}  // namespace

// Also drops the local names, so Code_Variable_LoadLocals has to run after this for its tables to
// stay.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t /*localCount*/) {
    SizeTable(g_Script.variables.globalNames, globalCount);
    SizeTable(g_Script.variables.instanceNames, instanceCount);
    FreeTable(g_Script.variables.dynamicNames);
    FreeLocalTables(g_Script.variables.localTables, g_Script.variables.localTableCount);
    g_Script.variables.localTables = nullptr;
    g_Script.variables.localTableCount = 0;
}

// Only global and self scopes store the name; other non-built-in scopes just turn the index into
// an id.
int32_t Code_Variable_Add(const char* name, int32_t scope, int32_t index) {
    if (scope == TARGET_BUILTIN) return Variable_BuiltIn_Find(name);
    VariableNameTable* table = scope == TARGET_GLOBAL ? &g_Script.variables.globalNames : scope == TARGET_SELF ? &g_Script.variables.instanceNames : nullptr;
    if (table) {
        // The index comes from the data file: one outside the table is refused, not written.
        if (index < 0 || index >= table->count) return -1;
        // Adding to the same index again replaces the earlier name.
        CL_FREE(table->names[index]);
        table->names[index] = CopyName(name);
    }
    // Keeps the addition below from overflowing, which matters for scopes that had no table check.
    if (index < 0 || index > INT32_MAX - kVariableIdBase) return -1;
    return index + kVariableIdBase;
}

// The block holds a code count, then for each code a local count and a name offset, followed by
// one pair of integers per local. Two codes with 1 and 0 locals take 4 + 8 + 8 + 8 = 28 bytes. The
// new tables are built apart and replace the installed ones only after everything has been read,
// so a failure leaves the old ones in place.
bool Code_Variable_LoadLocals(const uint8_t* block, size_t blockLength, const uint8_t* gameData,
                              size_t gameLength) {
    if (!block) return false;
    // Without game data the length is 0, so only offset 0, the null name, is accepted.
    LocalsReader reader(block, blockLength, gameData, gameData ? gameLength : 0);
    int32_t codeCount;
    // Each code takes at least 8 bytes, which bounds the count before anything is allocated.
    if (!reader.ReadInt(&codeCount) || codeCount < 0 || static_cast<size_t>(codeCount) > reader.Remaining() / 8)
        return false;
    // The extra byte keeps the request above zero when there are no codes.
    auto* tables = static_cast<VariableLocalNames*>(CL_CALLOC(static_cast<size_t>(codeCount) * sizeof(VariableLocalNames) + 1));
    bool ok = true;
    for (int32_t i = 0; i < codeCount && ok; i++) {
        int32_t localCount, nameOffset;
        // The order matters: the local count is tested for sign and against the remaining bytes
        // before it sizes an allocation. With 24 bytes left, at most 3 locals pass.
        ok = reader.ReadInt(&localCount) && reader.ReadInt(&nameOffset) && localCount >= 0 &&
             static_cast<size_t>(localCount) <= reader.Remaining() / 8 && reader.NameAt(nameOffset, &tables[i].codeName);
        if (!ok) break;
        tables[i].names = static_cast<char**>(CL_CALLOC(static_cast<size_t>(localCount) * sizeof(char*) + 1));
        // Set before the names are read, so that a failure partway frees those already copied.
        tables[i].count = localCount;
        for (int32_t j = 0; j < localCount && ok; j++) {
            int32_t unused, localOffset;
            ok = reader.ReadInt(&unused) && reader.ReadInt(&localOffset) && reader.NameAt(localOffset, &tables[i].names[j]);
        }
    }
    if (!ok) {
        // Passing the full count is fine after an early stop: codes not reached are still zeroed
        // and have no locals to walk.
        FreeLocalTables(tables, codeCount);
        return false;
    }
    FreeLocalTables(g_Script.variables.localTables, g_Script.variables.localTableCount);
    g_Script.variables.localTables = tables;
    g_Script.variables.localTableCount = codeCount;
    return true;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
    if (!name) return -1;
    VariableNameTable& table = g_Script.variables.newLayout ? g_Script.variables.instanceNames : g_Script.variables.dynamicNames;
    int32_t index = IndexOf(table, name);
    if (index < 0) index = Append(table, name);
    return ToId(index);
}

// Unlike Code_Variable_FindOrAdd, leaves the table unchanged and gives -1 for a missing name.
int32_t Code_Variable_Find(const char* name) {
    return ToId(IndexOf(g_Script.variables.newLayout ? g_Script.variables.instanceNames : g_Script.variables.dynamicNames, name));
}

// Built-ins take precedence, and their index is returned as it is, without kVariableIdBase.
int32_t Code_Variable_Lookup(const char* name) {
    int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

// In the newer layout built-in names are not consulted; in the older one they still come first.
int32_t Code_Variable_LookupGlobal(const char* name) {
    if (!g_Script.variables.newLayout) return Code_Variable_Lookup(name);
    if (!name) return -1;
    int32_t index = IndexOf(g_Script.variables.globalNames, name);
    if (index < 0) index = Append(g_Script.variables.globalNames, name);
    return ToId(index);
}

// Gives the bare table index, not an id; adding kVariableIdBase is left to the caller.
int32_t Code_Variable_FindInstanceName(const char* name) { return IndexOf(g_Script.variables.instanceNames, name); }

int32_t Code_Variable_FindGlobalName(const char* name) { return IndexOf(g_Script.variables.globalNames, name); }

int32_t JS_SlotOfName(KXObjectBase* object, const char* name) {
    // The global object's numbered slots are the global variables, with or without the object layer: a
    // property named like a global is that global.
    if (object == g_Script.globals.GlobalObject) return Code_Variable_FindGlobalName(name);
    return Code_Variable_FindInstanceName(name);
}

// Translates by name where the two numberings differ: if instance name 4 is "score" and "score" is
// global name 2, id kVariableIdBase + 4 gives slot 2 on the global object and slot 4 on other
// objects.
int32_t Variable_SlotOfInstanceId(KXObjectBase* object, int32_t id) {
    if (object != g_Script.globals.GlobalObject || !g_Script.variables.newLayout) return id - kVariableIdBase;
    int32_t index = id - kVariableIdBase;
    const VariableNameTable& names = g_Script.variables.instanceNames;
    if (index < 0 || index >= names.count || !names.names[index]) return -1;
    return Code_Variable_FindGlobalName(names.names[index]);
}

// Ids below kVariableIdBase are built-ins whatever the scope, and the older layout ignores scope
// and codeName altogether.
const char* Code_Variable_Name(const char* codeName, int32_t scope, int32_t id) {
    if (id < kVariableIdBase) return Variable_BuiltIn_Name(id);
    int32_t index = id - kVariableIdBase;
    if (!g_Script.variables.newLayout) return NameAt(g_Script.variables.dynamicNames, index);
    switch (scope) {
        case TARGET_GLOBAL:
            return NameAt(g_Script.variables.globalNames, index);
        case TARGET_LOCAL:
        case -12:
            if (!codeName) return kUnknownVariableName;
            for (int32_t i = 0; i < g_Script.variables.localTableCount; i++) {
                const VariableLocalNames& table = g_Script.variables.localTables[i];
                // The first table with a matching code name settles the answer, even when it lacks
                // the index.
                if (!table.codeName || strcmp(table.codeName, codeName) != 0) continue;
                // Only the upper bound needs a test, since the id was already found to be at least
                // kVariableIdBase.
                if (index >= table.count || !table.names[index]) return kUnknownVariableName;
                return table.names[index];
            }
            return kUnknownVariableName;
        case TARGET_SELF:
        case -9:
        case -11:
            return NameAt(g_Script.variables.instanceNames, index);
        default:
            // A scope this large is not one of the small scope codes; its names come from the
            // instance table.
            return scope >= kVariableIdBase ? NameAt(g_Script.variables.instanceNames, index) : kUnknownVariableName;
    }
}

// Reads dynamicNames in either layout, and gives built-in ids the unknown name.
const char* Code_Variable_DynamicName(int32_t id) {
    return id < kVariableIdBase ? kUnknownVariableName : NameAt(g_Script.variables.dynamicNames, id - kVariableIdBase);
}

// Pointers handed out earlier by the naming functions into these tables end here. Everything is
// left empty, so a later Code_Variable_Init starts clean.
void Code_Variable_Shutdown() {
    FreeTable(g_Script.variables.globalNames);
    FreeTable(g_Script.variables.instanceNames);
    FreeTable(g_Script.variables.dynamicNames);
    FreeLocalTables(g_Script.variables.localTables, g_Script.variables.localTableCount);
    g_Script.variables.localTables = nullptr;
    g_Script.variables.localTableCount = 0;
}
