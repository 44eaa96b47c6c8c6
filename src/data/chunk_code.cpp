// CODE, VARI, FUNC and STRG readers: the code's checks, the linking of references in place, and the
// older layout's opcode rewrite.
#include "data/chunk_code.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_state.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "script/builtin_variables.h"
#include "script/bytecode.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/state_setters.h"
#include "script/variable_names.h"
#include "script/vm.h"

namespace {

// The layout of the code, which the general header (read before any code chunk) decides.
bool NewerLayout() { return g_Script.loaded.game.newerCodeLayout; }

// New opcode by the low 5 bits of an older-layout opcode byte.
constexpr uint8_t kOldOpcodeTable[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};

// What the checks know of each byte of the code span (the file range that holds all code blocks).
enum CodeMark : uint8_t {
    // A byte covered by a walked block is either a start or inside, never both, and the flags
    // below it are only added to a start. A linked variable reference thus reads 1 + 4 + 32 = 37,
    // and 0 is a byte that no block has covered.
    kMarkStart = 1,        // an instruction starts here
    kMarkInside = 2,       // a later byte of an instruction
    kMarkVariableRef = 4,  // the instruction's operand names a variable
    kMarkFunctionRef = 8,  // the instruction's operand is a function id
    kMarkStringRef = 16,   // the instruction pushes a string constant
    kMarkLinked = 32,      // a reference chain has written the operand
    kMarkBuiltinPush = 64, // a built-in variable push: the interpreter checks its index where it runs
};

// The word the interpreter will see (older-layout opcodes are rewritten at load).
uint32_t EffectiveWord(uint32_t word, bool older) {
    if (!older) return word;
    uint8_t opcode = VM_WordOpcode(word);
    // The top three bits of the opcode byte are kept and only the low five are translated: old
    // byte 0x43 has low bits 3, which the table turns into 0x07, giving 0x47.
    uint8_t rewritten = static_cast<uint8_t>((opcode & 0xE0) | kOldOpcodeTable[opcode & 0x1F]);
    return (word & 0x00FFFFFFu) | static_cast<uint32_t>(rewritten) << 24;
}

// There is no bounds check here, so the offset must lie in the span; callers with an offset taken
// from the file ask InSpan first. With spanStart 1000, file offset 1012 uses marks[12].
uint8_t& MarkAt(uint32_t fileOffset) { return g_Data.code.marks[fileOffset - g_Data.code.spanStart]; }
// The offset is 64-bit and signed so that a chain that steps before the start of the file is seen
// as outside instead of wrapping. Without marks nothing is in the span.
bool InSpan(int64_t fileOffset) {
    return g_Data.code.marks && fileOffset >= g_Data.code.spanStart && fileOffset < g_Data.code.spanEnd;
}

const char* NameOr(const char* name) { return name ? name : "<unnamed>"; }

// The code entry a file offset belongs to, for messages.
const char* CodeNameAt(uint32_t fileOffset) {
    const uint8_t* base = GameFile_Base();
    for (int32_t i = 0; i < g_Data.code.count; ++i) {
        const CodeChunkEntry& e = g_Data.code.entries[i];
        if (!e.bytecode) continue;
        uint32_t start = static_cast<uint32_t>(e.bytecode - base);
        // Subtracting start instead of adding the length avoids a 32-bit overflow. When entries
        // share bytes, the first in table order gives the name.
        if (fileOffset >= start && fileOffset - start < e.length) return NameOr(e.name);
    }
    return "<unnamed>";
}

// Classifies one instruction (one that can run) for the reference checks by its handler slot, as the
// interpreter runs any opcode byte; false (with a load error) for forms whose operand the interpreter would
// misread.
bool ClassifyInstruction(uint32_t word, const char* name, uint32_t offset, uint8_t* kind) {
    uint32_t type = VM_WordType1(word);
    // The length must not be 0 here or this would wrap; MarkBlock refuses such a word before it
    // calls this.
    uint32_t operandSize = VM_InstructionLength(word) - 4;
    *kind = 0;
    switch (VM_WordSlot(word)) {
        case kSlotPush:
            // A push that carries no operand has nothing to link or to check later.
            if (!VM_WordHasOperand(word)) return true;
            if (type == kTypeVariable) *kind = kMarkVariableRef;
            else if (type == kTypeString) *kind = kMarkStringRef;
            else if (type == kTypeDebugString) {
                GameFile_Damaged("code %s pushes a debugger string at offset %u", name, offset);
                return false;
            }
            return true;
        case kSlotPushLocal:
        case kSlotPushGlobal:
        case kSlotPushBuiltin:
            if (operandSize != 4) {
                GameFile_Damaged("code %s has a variable push without a variable operand at offset %u", name,
                                 offset);
                return false;
            }
            *kind = static_cast<uint8_t>(VM_WordSlot(word) == kSlotPushBuiltin ? kMarkVariableRef | kMarkBuiltinPush
                                                                             : kMarkVariableRef);
            return true;
        case kSlotPop:
            if (VM_OperandBytesRead(word)) *kind = kMarkVariableRef;
            return true;
        case kSlotCall:
            // Only calls of this type are marked, so a FUNC chain that reaches any other call is
            // refused in LinkChain.
            if (type == kTypeInt32) *kind = kMarkFunctionRef;
            return true;
        default:
            return true;
    }
}

// Walks one block, marking instruction starts and references. Blocks that share bytes must agree on
// where their instructions start.
bool MarkBlock(uint32_t blockOffset, uint32_t length, const char* name, bool older) {
    const uint8_t* base = GameFile_Base();
    uint32_t pc = 0;
    while (pc < length) {
        if (length - pc < 4) {
            GameFile_Damaged("code %s ends inside the instruction at offset %u", name, pc);
            return false;
        }
        // The file still holds old opcodes at this point, so each word is translated before its
        // length is taken; otherwise the walk could step by the wrong size.
        uint32_t word = EffectiveWord(VM_ReadU32(base + blockOffset + pc), older);
        if (VM_InstructionLength(word) == 0) {
            GameFile_Damaged("code %s has an instruction %08x at offset %u that reads an operand it does not carry",
                             name, word, pc);
            return false;
        }
        uint32_t size = VM_InstructionFits(word, pc, length);
        if (size == 0) {
            GameFile_Damaged("the instruction at offset %u of code %s runs past the end of the code", pc, name);
            return false;
        }
        uint8_t kind;
        if (!ClassifyInstruction(word, name, pc, &kind)) return false;

        uint32_t at = blockOffset + pc;
        uint8_t& first = MarkAt(at);
        // Another block has already marked this byte as part of a longer instruction. For example,
        // a block at 100 that begins with an 8-byte instruction rules out a second block starting
        // at 104.
        if (first & kMarkInside) {
            GameFile_Damaged("code %s starts an instruction at offset %u inside another one", name, pc);
            return false;
        }
        // If the start is already marked, an earlier block walked the same bytes, so the size and
        // kind are the same and the marks are complete.
        if (!(first & kMarkStart)) {
            for (uint32_t i = 1; i < size; ++i) {
                if (MarkAt(at + i) & kMarkStart) {
                    GameFile_Damaged("code %s has an instruction at offset %u over another one", name, pc);
                    return false;
                }
            }
            first = static_cast<uint8_t>(kMarkStart | kind);
            for (uint32_t i = 1; i < size; ++i) MarkAt(at + i) = kMarkInside;
        }
        pc += size;
    }
    return true;
}

// Branch targets must be instruction starts of the same block, or its end.
bool CheckBranches(uint32_t blockOffset, uint32_t length, const char* name, bool older) {
    const uint8_t* base = GameFile_Base();
    for (uint32_t pc = 0; pc < length;) {
        uint32_t word = EffectiveWord(VM_ReadU32(base + blockOffset + pc), older);
        if (VM_WordBranches(word)) {
            // The branch offset counts 4-byte words from the branch itself: at pc 8, an offset of
            // -2 leads to 0 and an offset of 3 leads to 20. The sum is 64-bit so that it cannot
            // wrap back into the block.
            int64_t target = static_cast<int64_t>(pc) + 4 * static_cast<int64_t>(VM_WordBranchOffset(word));
            if (target < 0 || target > length) {
                GameFile_Damaged("the branch at offset %u of code %s leaves the code", pc, name);
                return false;
            }
            // A target equal to the length is accepted without reading a mark, since that byte
            // belongs to no instruction of this block and may lie past the marks array.
            if (target < length && !(MarkAt(blockOffset + static_cast<uint32_t>(target)) & kMarkStart)) {
                GameFile_Damaged("the branch at offset %u of code %s lands inside an instruction", pc, name);
                return false;
            }
        }
        const uint32_t size = VM_InstructionFits(word, pc, length);
        if (size == 0) return false;  // MarkBlock refused such a block first
        pc += size;
    }
    return true;
}

bool ReadEntries(const uint8_t* body, uint32_t length) {
    uint32_t count = VM_ReadU32(body);
    // The caller has checked that length is at least 4. The product is taken in 64 bits because a
    // count of 0x40000001 would otherwise wrap to 4 bytes and pass.
    if (static_cast<uint64_t>(count) * 4 > length - 4) {
        GameFile_Damaged("the CODE chunk's entry table runs past the chunk");
        return false;
    }
    bool newer = NewerLayout();
    uint32_t headerSize = newer ? 20 : 8;
    // The table is zeroed, so an entry whose offset is 0 keeps a null bytecode pointer, which the
    // later loops skip. An empty table still gets room for one entry.
    g_Data.code.entries = static_cast<CodeChunkEntry*>(CL_CALLOC(sizeof(CodeChunkEntry) * (count ? count : 1)));
    g_Data.code.count = static_cast<int32_t>(count);
    Script_SetCodeTable(g_Data.code.entries, g_Data.code.count, true);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = VM_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* header = GameFile_Bytes(offset, headerSize);
        if (!header) {
            GameFile_Damaged("code entry %u lies outside the file", i);
            return false;
        }
        CodeChunkEntry& entry = g_Data.code.entries[i];
        if (!GameFile_Text(VM_ReadU32(header), &entry.name)) {
            GameFile_Damaged("the name of code entry %u lies outside the file", i);
            return false;
        }
        entry.length = VM_ReadU32(header + 4);
        // In the older layout the code follows its 8-byte header directly.
        int64_t blockOffset = offset + 8;
        if (newer) {
            entry.locals = VM_ReadU16(header + 8);
            entry.arguments = VM_ReadU16(header + 10);
            // The newer header holds a signed distance counted from its own field at byte 12: an
            // entry at 1000 with a distance of -400 has its code at 612. Several entries can
            // therefore point at the same block.
            blockOffset = static_cast<int64_t>(offset) + 12 + VM_ReadI32(header + 12);
            entry.start = VM_ReadU32(header + 16);
        }
        // The range is tested in 64 bits before the cast, which would otherwise turn a negative or
        // oversized offset into a plausible one.
        if (blockOffset < 0 || blockOffset > GameFile_Size() ||
            !GameFile_Bytes(static_cast<uint32_t>(blockOffset), entry.length)) {
            GameFile_Damaged("the bytecode of code %s lies outside the file", NameOr(entry.name));
            return false;
        }
        // The entry points into the loaded image rather than at a copy, so linking and opcode
        // rewriting there change the very bytes the entry refers to.
        entry.bytecode = GameFile_Base() + blockOffset;
    }
    return true;
}

// A block of bytecode and the first entry that names it (for messages).
struct CodeBlock {
    uint32_t offset;
    uint32_t length;
    int32_t entry;
    bool operator<(const CodeBlock& other) const {
        return offset != other.offset ? offset < other.offset : length < other.length;
    }
    // The entry index is left out, so two entries with the same range compare equal and are
    // merged.
    bool operator==(const CodeBlock& other) const { return offset == other.offset && length == other.length; }
};

// Distinct blocks, each walked once even when several entries share it.
std::vector<CodeBlock> DistinctBlocks() {
    std::vector<CodeBlock> blocks;
    const uint8_t* base = GameFile_Base();
    for (int32_t i = 0; i < g_Data.code.count; ++i) {
        const CodeChunkEntry& e = g_Data.code.entries[i];
        if (e.bytecode && e.length > 0) blocks.push_back({static_cast<uint32_t>(e.bytecode - base), e.length, i});
    }
    // The stable sort keeps equal blocks in table order, so unique leaves the one with the lowest
    // entry index. Blocks that share an offset but differ in length all stay.
    std::stable_sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

const char* BlockName(const CodeBlock& block) { return NameOr(g_Data.code.entries[block.entry].name); }

// Follows one name's chain of `count` references from file offset `first`, writing each operand.
// The next reference lies at this one plus the old operand's link field, read as a signed number
// of `linkBits` bits.
bool LinkChain(const char* what, const char* name, uint32_t first, uint32_t count, uint8_t wanted,
               uint32_t valueMask, uint32_t value, int32_t linkBits) {
    // With a count of 0 the loop does not run, so the first offset is not even looked at.
    int64_t at = first;
    for (uint32_t k = 0; k < count; ++k) {
        // The mark must show both an instruction start and the wanted kind, so a chain cannot
        // write over an opcode, the middle of an instruction or an operand of another kind.
        if (!InSpan(at) || (MarkAt(static_cast<uint32_t>(at)) & (kMarkStart | wanted)) != (kMarkStart | wanted)) {
            GameFile_Damaged("reference %u of %s %s at file offset %lld is not a %s instruction", k + 1, what,
                             name, static_cast<long long>(at), what);
            return false;
        }
        uint8_t& mark = MarkAt(static_cast<uint32_t>(at));
        // This stops chains that loop or meet. A link of 0 with references still to go returns to
        // the operand just written, and finds it marked.
        if (mark & kMarkLinked) {
            GameFile_Damaged("reference %u of %s %s at file offset %lld is already linked", k + 1, what, name,
                             static_cast<long long>(at));
            return false;
        }
        uint8_t* operand = GameFile_Base() + at + 4;
        // The old operand has to be read before the write, because it holds the distance to the
        // next reference in the same bits that the value replaces.
        uint32_t old = VM_ReadU32(operand);
        // Bits outside valueMask survive: for variables the mask is 0x0FFFFFFF, so the top four
        // bits of the operand stay as they were.
        VM_WriteU32(operand, (old & ~valueMask) | (value & valueMask));
        mark |= kMarkLinked;
        // The full 32-bit case is handled apart because shifting a 32-bit number by 32 is
        // undefined.
        uint32_t field = linkBits == 32 ? old : old & ((1u << linkBits) - 1);
        // Shifting the field to the top and back copies its sign bit down. With 28 bits,
        // 0x0FFFFFF0 becomes 0xFFFFFF00 and then -16, a step of 16 bytes backwards.
        int32_t link = linkBits == 32 ? static_cast<int32_t>(old)
                                      : static_cast<int32_t>(field << (32 - linkBits)) >> (32 - linkBits);
        at += link;
    }
    return true;
}

// Every slot of a variable table is named by a VARI entry or by the operand of an instruction, 8 bytes of
// the file at least, so a table larger than the file could name is damage, refused before the tables, the
// global object, each instance and each call's locals are sized by it.
bool CheckCounts(int32_t globals, int32_t instances, int32_t locals) {
    if (globals < 0 || instances < 0 || locals < 0) {
        GameFile_Damaged("the VARI chunk gives a negative variable count");
        return false;
    }
    // A file of 8000 bytes can name at most 1000 slots, so a count of 1000 passes and 1001 is
    // refused.
    const int64_t most = GameFile_Size() / 8;
    const struct {
        const char* what;
        int32_t count;
    } counts[] = {{"global", globals}, {"instance", instances}, {"local", locals}};
    for (const auto& c : counts) {
        if (c.count > most) {
            GameFile_Damaged("the VARI chunk gives %d %s variables, more than a file of %u bytes can name", c.count,
                             c.what, GameFile_Size());
            return false;
        }
    }
    return true;
}

// Variable ids must fit the 28 bits of a reference.
constexpr int32_t kLargestVariableIndex = 0x0FFFFFFF - 100000;

bool ReadVariablesNewer(const uint8_t* body, uint32_t length) {
    // The chunk holds three counts in 12 bytes, then entries of 20 bytes: name, scope, id,
    // reference count and first reference.
    if (length < 12 || (length - 12) % 20 != 0) {
        GameFile_Damaged("the VARI chunk does not hold whole entries");
        return false;
    }
    int32_t globals = VM_ReadI32(body);
    int32_t instances = VM_ReadI32(body + 4);
    int32_t locals = VM_ReadI32(body + 8);
    if (!CheckCounts(globals, instances, locals)) return false;
    // The replacement comes before the tables are set up, so the index limit of the entries below
    // uses 2 as well.
    if (instances == 0) instances = 2;
    Code_Variable_Init(globals, instances, locals);
    DebugConsole->Output("got %d global variables\n", globals);
    DebugConsole->Output("got %d instance variables\n", instances);
    DebugConsole->Output("got %d local variables\n", locals);
    Script_SetVariableCounts(globals, instances, locals);

    for (uint32_t at = 12; at < length; at += 20) {
        const uint8_t* entry = body + at;
        const char* name;
        if (!GameFile_Text(VM_ReadU32(entry), &name) || !name) {
            GameFile_Damaged("the name of a variable lies outside the file");
            return false;
        }
        int32_t scope = VM_ReadI32(entry + 4);
        int32_t id = VM_ReadI32(entry + 8);
        // An id of -6 moves the entry to scope -6 whatever scope it names. Entries of that scope
        // skip the range check, since their id is not used as an index into one of the three
        // counted tables.
        if (id == -6) {
            scope = -6;
        } else if (scope != -6) {
            // Scope -5 is measured against the globals and -7 against the locals; every other
            // scope counts as an instance variable. With 40 globals, ids 0 to 39 are accepted.
            int32_t limit = scope == -5 ? globals : scope == -7 ? locals : instances;
            if (id < 0 || id >= limit || id > kLargestVariableIndex) {
                GameFile_Damaged("variable %s has index %d outside its table of %d", name, id, limit);
                return false;
            }
        }
        int32_t slot = Code_Variable_Add(name, scope, id);
        if (slot < 0) {
            GameFile_LoadError("Unable to find variable %s", name);
            return false;
        }
        // The slot that Code_Variable_Add returned is written into each operand of the chain. This
        // needs the marks from CodeChunk_Read, without which InSpan fails for every reference.
        if (!LinkChain("variable", name, VM_ReadU32(entry + 16), VM_ReadU32(entry + 12), kMarkVariableRef,
                       0x0FFFFFFFu, static_cast<uint32_t>(slot), 28)) {
            return false;
        }
    }
    return true;
}

bool ReadVariablesOlder(const uint8_t* body, uint32_t length) {
    if (length % 12 != 0) {
        GameFile_Damaged("the VARI chunk does not hold whole entries");
        return false;
    }
    // This layout gives no counts, so they are set to 0 and ValidRawVariableId does not compare
    // against them.
    Script_SetVariableCounts(0, 0, 0);
    for (uint32_t at = 0; at < length; at += 12) {
        const uint8_t* entry = body + at;
        const char* name;
        if (!GameFile_Text(VM_ReadU32(entry), &name) || !name) {
            GameFile_Damaged("the name of a variable lies outside the file");
            return false;
        }
        // An entry here has only a name, a reference count and a first reference, so the slot is
        // found by name alone.
        int32_t slot = Code_Variable_Lookup(name);
        if (slot < 0) {
            GameFile_LoadError("Unable to find variable %s", name);
            return false;
        }
        if (!LinkChain("variable", name, VM_ReadU32(entry + 8), VM_ReadU32(entry + 4), kMarkVariableRef,
                       0x0FFFFFFFu, static_cast<uint32_t>(slot), 29)) {
            return false;
        }
    }
    return true;
}

bool LinkFunctions(const uint8_t* entries, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * i;
        const char* name;
        if (!GameFile_Text(VM_ReadU32(entry), &name) || !name) {
            GameFile_Damaged("the name of a function lies outside the file");
            return false;
        }
        int32_t id;
        if (!Code_Function_Find(name, &id)) {
            GameFile_LoadError("Unable to find function %s", name);
            return false;
        }
        // A function operand keeps no flag bits: all 32 bits are the link before this call and the
        // function id after it.
        if (!LinkChain("function", name, VM_ReadU32(entry + 8), VM_ReadU32(entry + 4), kMarkFunctionRef,
                       0xFFFFFFFFu, static_cast<uint32_t>(id), 32)) {
            return false;
        }
    }
    return true;
}

// A function id the call instruction can act on.
bool ValidFunctionId(int32_t id) {
    if (id < 0) return false;
    if (id < kFunctionIdScriptBase) return id < Code_Function_Count();
    // Extension ids are accepted without a range check, and they must be let through before the
    // script test below, which would measure them against the script count.
    if (id == kFunctionIdScriptExecute || id >= kFunctionIdExtensionBase) return true;
    // Script ids count up from the base, so with 4 scripts the ids base + 0 to base + 3 are valid.
    return id - kFunctionIdScriptBase < Script_Count();
}

// A variable id of an operand no chain wrote: a built-in variable, or a slot inside the tables.
bool ValidRawVariableId(uint32_t reference) {
    // The top four bits of the operand are not part of the id.
    int32_t id = static_cast<int32_t>(reference & 0x0FFFFFFFu);
    if (id < kBuiltinVariableIdLimit) return id < g_Script.variables.builtinCount;
    // Ids between the built-in limit and 100000 belong to no table.
    if (id < 100000) return false;
    if (!NewerLayout()) return true;
    int32_t slot = id - 100000;
    // The scope is not looked at here, so the largest table sets the limit: with counts of 50, 80
    // and 10, id 100079 passes and 100080 is refused.
    return slot < std::max({g_Script.variables.globalVariableCount, g_Script.variables.instanceVariableCount, g_Script.variables.localVariableMax});
}

// Clearing the pointer also matters to the two later checks, which return true at once when there
// are no marks, and to InSpan, which then refuses every offset.
void FreeMarks() {
    CL_FREE(g_Data.code.marks);
    g_Data.code.marks = nullptr;
    g_Data.code.spanStart = g_Data.code.spanEnd = 0;
}

}  // namespace

// ---- CODE ---------------------------------------------------------------------------------------------
bool CodeChunk_Read(const uint8_t* body, uint32_t length) {
    if (length < 4) {
        GameFile_Damaged("the CODE chunk is too short");
        return false;
    }
    // Code_Load tests this flag and does nothing for a file without a CODE chunk.
    g_Data.code.present = true;
    Script_SetCodeTable(g_Data.code.entries, g_Data.code.count, true);
    if (!ReadEntries(body, length)) return false;

    std::vector<CodeBlock> blocks = DistinctBlocks();
    // With no code the marks stay null, so the later checks have nothing to walk.
    if (blocks.empty()) return true;
    g_Data.code.spanStart = blocks.front().offset;
    g_Data.code.spanEnd = 0;
    // The blocks are sorted by start, but the last one need not end last: blocks 100 to 200 and
    // 120 to 130 give a span end of 200.
    for (const CodeBlock& block : blocks) g_Data.code.spanEnd = std::max(g_Data.code.spanEnd, block.offset + block.length);
    g_Data.code.marks = static_cast<uint8_t*>(CL_CALLOC(g_Data.code.spanEnd - g_Data.code.spanStart));

    bool older = !NewerLayout();
    for (const CodeBlock& block : blocks) {
        if (!MarkBlock(block.offset, block.length, BlockName(block), older)) return false;
    }
    // Branches wait until the marking is done, since a forward branch is met before its target.
    for (const CodeBlock& block : blocks) {
        if (!CheckBranches(block.offset, block.length, BlockName(block), older)) return false;
    }
    for (int32_t i = 0; i < g_Data.code.count; ++i) {
        const CodeChunkEntry& e = g_Data.code.entries[i];
        // A start of 0 needs no test, because the walk already began with an instruction there.
        if (!e.bytecode || e.start == 0) continue;
        uint32_t at = static_cast<uint32_t>(e.bytecode - GameFile_Base()) + e.start;
        // The length test has to come first, as it keeps MarkAt from being called with an offset
        // outside the block.
        if (e.start >= e.length || !(MarkAt(at) & kMarkStart)) {
            GameFile_Damaged("code %s starts at offset %u, which is no instruction of its code", NameOr(e.name),
                             e.start);
            return false;
        }
    }
    return true;
}

bool Code_Load(const uint8_t*, uint32_t, const uint8_t* base) {
    // The rewrite must run only once, because the table applied twice gives other opcodes: 0x03
    // becomes 0x07, and 0x07 would become 0x0B. CodeChunk_Read must come before it, since its
    // walks translate the old opcodes themselves.
    if (NewerLayout() || g_Data.code.remapped || !g_Data.code.present) return true;
    g_Data.code.remapped = true;
    for (const CodeBlock& block : DistinctBlocks()) {
        Code_RemapOpcodes(GameFile_Base() + block.offset, base, block.length);
    }
    return true;
}

void Code_RemapOpcodes(uint8_t* bytecode, const uint8_t*, uint32_t length) {
    // Only whole words are rewritten, and stepping by the instruction size skips over operands,
    // which must not be treated as opcodes.
    for (uint32_t pc = 0; pc + 4 <= length;) {
        uint32_t word = VM_ReadU32(bytecode + pc);
        // The walk steps by the rewritten word's length, as the load's checks walked the block.
        const uint32_t size = VM_InstructionLength(EffectiveWord(word, true));
        uint8_t opcode = VM_WordOpcode(word);
        uint8_t remapped = kOldOpcodeTable[opcode & 0x1F];
        uint32_t rewritten = static_cast<uint32_t>(remapped) << 24 | (word & 0xE0FFFFFFu);
        // The table sends the six old opcodes 0x11 to 0x16 to one new opcode, so which of them it
        // was is kept in bits 8 to 15 as the old opcode minus 16: 0x13 stores 3.
        if (remapped == kOpSet) {
            rewritten = (rewritten & 0xFFFF00FFu) | static_cast<uint32_t>(static_cast<uint8_t>(opcode - 16)) << 8;
        }
        VM_WriteU32(bytecode + pc, rewritten);
        // A length of 0 would keep the loop on the same word for ever.
        if (size == 0) return;
        pc += size;
    }
}

// ---- STRG ---------------------------------------------------------------------------------------------
bool StringTable_Read(const uint8_t* body, uint32_t length) {
    if (length < 4 || static_cast<uint64_t>(VM_ReadU32(body)) * 4 > length - 4) {
        GameFile_Damaged("the STRG chunk's table runs past the chunk");
        return false;
    }
    uint32_t count = VM_ReadU32(body);
    // Every offset is checked before the old table is freed, so damage found here leaves the
    // previous table in place.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = VM_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* header = GameFile_Bytes(offset, 4);
        // The length word usually leads straight to the terminator; otherwise look for it.
        uint64_t end = header ? static_cast<uint64_t>(offset) + 4 + VM_ReadU32(header) : 0;
        bool terminated = header && end < GameFile_Size() && GameFile_Base()[end] == 0;
        const char* text;
        if (!header || (!terminated && (!GameFile_Text(offset + 4, &text) || !text))) {
            GameFile_Damaged("string %u lies outside the file", i);
            return false;
        }
    }
    // The interpreter reads the texts by index in its loop: each is found here once.
    CL_FREE(g_Data.code.strings);
    g_Data.code.strings = static_cast<const char**>(CL_CALLOC(sizeof(const char*) * (count ? count : 1)));
    g_Data.code.stringCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = VM_ReadU32(body + 4 + 4 * i);
        // The texts stay in the image, just past their length word, and only the pointer array is
        // allocated. An offset of 0 leaves a null pointer in its slot.
        if (offset) g_Data.code.strings[i] = reinterpret_cast<const char*>(GameFile_Base() + offset + 4);
    }
    Script_SetStringTable(g_Data.code.strings, g_Data.code.stringCount);
    return true;
}

// ---- VARI and FUNC ------------------------------------------------------------------------------------------
bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    return NewerLayout() ? ReadVariablesNewer(body, length) : ReadVariablesOlder(body, length);
}

bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    if (g_Data.code.linkedFunctions == body) return true;  // the second pass ran over this image before
    // The chunk's address tells a repeated pass from a second chunk. Linking the same chunk again
    // would fail, since its operands no longer hold links and are marked as linked.
    if (g_Data.code.linkedFunctions) {
        GameFile_Damaged("it holds more than one FUNC chunk");
        return false;
    }
    g_Data.code.linkedFunctions = body;
    if (!NewerLayout()) {
        if (length % 12 != 0) {
            GameFile_Damaged("the FUNC chunk does not hold whole entries");
            return false;
        }
        // The older chunk is only a list of 12-byte entries, so the count comes from its length.
        return LinkFunctions(body, length / 12);
    }
    if (length < 4 || static_cast<uint64_t>(VM_ReadU32(body)) * 12 > length - 4) {
        GameFile_Damaged("the FUNC chunk's entries run past the chunk");
        return false;
    }
    uint32_t count = VM_ReadU32(body);
    if (!LinkFunctions(body + 4, count)) return false;
    // Whatever follows the entries holds the local-variable tables: a length of 100 with 5 entries
    // leaves 100 - 4 - 60 = 36 bytes. The check above keeps this from going below 0.
    uint32_t rest = length - 4 - 12 * count;
    if (rest == 0) return true;
    if (!Code_Variable_LoadLocals(body + 4 + 12 * count, rest, GameFile_Base(), GameFile_Size())) {
        GameFile_Damaged("the local-variable tables of the FUNC chunk do not fit the file");
        return false;
    }
    return true;
}

// This must run after the VARI and STRG chunks are read, because it relies on the linked marks,
// the variable counts and the string count that they set.
bool CodeChunk_CheckAfterHeaderPass() {
    if (!g_Data.code.marks) return true;
    const uint8_t* base = GameFile_Base();
    for (uint32_t at = g_Data.code.spanStart; at < g_Data.code.spanEnd; ++at) {
        uint8_t mark = MarkAt(at);
        if (!(mark & kMarkStart) || !(mark & (kMarkVariableRef | kMarkStringRef))) continue;
        uint32_t operand = VM_ReadU32(base + at + 4);
        // A built-in variable push past the table stops the game where it runs, with the interpreter's own
        // error; every other variable operand must name a slot.
        if ((mark & kMarkVariableRef) && !(mark & (kMarkLinked | kMarkBuiltinPush)) && !ValidRawVariableId(operand)) {
            GameFile_Damaged("code %s names variable %u, which no table holds, at file offset %u", CodeNameAt(at),
                             operand & 0x0FFFFFFFu, at);
            return false;
        }
        // The operand is compared as unsigned, so a negative index becomes a large number and is
        // refused too.
        if ((mark & kMarkStringRef) && operand >= static_cast<uint32_t>(g_Data.code.stringCount)) {
            GameFile_Damaged("code %s pushes string %u of %d at file offset %u", CodeNameAt(at), operand,
                             g_Data.code.stringCount, at);
            return false;
        }
    }
    return true;
}

// Function ids are tested apart from the other operands because the answer depends on the function
// and script counts, which must be final by now. Linked calls are tested as well as those that no
// chain wrote.
bool CodeChunk_CheckAfterLoad() {
    if (!g_Data.code.marks) return true;
    const uint8_t* base = GameFile_Base();
    for (uint32_t at = g_Data.code.spanStart; at < g_Data.code.spanEnd; ++at) {
        uint8_t mark = MarkAt(at);
        if ((mark & (kMarkStart | kMarkFunctionRef)) != (kMarkStart | kMarkFunctionRef)) continue;
        int32_t id = VM_ReadI32(base + at + 4);
        if (!ValidFunctionId(id)) {
            GameFile_Damaged("code %s calls function %d, which does not exist, at file offset %u", CodeNameAt(at),
                             id, at);
            return false;
        }
    }
    // The marks have no use after the last check. If a check fails they stay until CodeChunk_Free.
    FreeMarks();
    return true;
}

// Names, texts and bytecode lie in the file image, so only the arrays that point at them are freed
// here. The script side is then given null tables, so it does not keep the addresses of freed
// arrays.
void CodeChunk_Free() {
    FreeMarks();
    CL_FREE(g_Data.code.entries);
    CL_FREE(g_Data.code.strings);
    g_Data.code = DataCodeState();
    Script_SetCodeTable(nullptr, 0, false);
    Script_SetStringTable(nullptr, 0);
}

// CodeChunk_Free leaves the variable counts alone, so a full reset clears them here.
void CodeChunk_Reset() {
    CodeChunk_Free();
    Script_SetVariableCounts(0, 0, 0);
}
