// Debugger breakpoints over the loaded code blocks. Addresses come from outside the process, so each is
// resolved to a block through the code table and walked to an instruction start before anything is written.
#include "script/breakpoints.h"

#include "script/bytecode.h"
#include "script/script_state.h"
#include "script/vm_handlers.h"

namespace {

// The index is taken as 64 bits so that it is range-checked before it is narrowed; an address
// whose high half is 0 arrives here as -1 and gives null. Blocks under 4 bytes give null too, so
// that a caller can subtract 4 from the length without wrapping.
const CodeChunkEntry* EntryOf(int64_t index) {
    if (index < 0 || index >= g_Script.loaded.codeCount) return nullptr;
    const CodeChunkEntry* entry = Script_CodeEntry(static_cast<int32_t>(index));
    return entry && entry->bytecode && entry->length >= 4 ? entry : nullptr;
}

// A null address marks an unused entry, so Find(nullptr) gives the first free one.
VMBreakpoint* Find(const uint8_t* at) {
    for (VMBreakpoint& breakpoint : g_Script.debug.breakpoints) {
        if (breakpoint.address == at) return &breakpoint;
    }
    return nullptr;
}

// The entry must be in use, since its address is read through. The kept word goes back only over a
// break word, so a word written there since is not overwritten.
void Free(VMBreakpoint& breakpoint) {
    if (VM_ReadU32(breakpoint.address) == kBreakpointWord) VM_WriteU32(breakpoint.address, breakpoint.replaced);
    breakpoint = {nullptr, 0xFFFFFFFFu};
}

}  // namespace

// Index 2 gives 0x300000000, and its instruction at byte 8 is 0x300000008. The added 1 leaves 0
// free to mean no block.
uint64_t VM_CodeAddress(int32_t codeIndex) { return static_cast<uint64_t>(static_cast<uint32_t>(codeIndex) + 1u) << 32; }

uint8_t* VM_BreakpointTarget(uint64_t codeAddress) {
    const CodeChunkEntry* entry = EntryOf(static_cast<int64_t>(codeAddress >> 32) - 1);
    if (!entry) return nullptr;
    uint64_t offset = codeAddress & 0xFFFFFFFFu;
    // A whole 4-byte word must fit at the offset: a 12-byte block takes offsets up to 8.
    if (offset > entry->length - 4) return nullptr;
    // Instructions follow each other from the block's start; the walk reads the code's own words under
    // any armed breakpoint.
    uint64_t pc = 0;
    // An offset inside an instruction is stepped over: with instructions of 4 and 8 bytes, offset
    // 8 takes pc from 0 to 4 to 12, and 12 is not 8. A length of 0 must end the walk, as pc would
    // no longer move.
    while (pc < offset) {
        const uint32_t length = VM_InstructionFits(VM_WordUnderBreakpoint(entry->bytecode + pc),
                                                   static_cast<int64_t>(pc), entry->length);
        if (length == 0) return nullptr;
        pc += length;
    }
    return pc == offset ? entry->bytecode + offset : nullptr;
}

uint64_t VM_CodeAddressOfByte(const uint8_t* at) {
    int32_t count = g_Script.loaded.codeCount;
    for (int32_t i = 0; i < count; ++i) {
        const CodeChunkEntry* entry = EntryOf(i);
        if (entry && at >= entry->bytecode && at < entry->bytecode + entry->length) {
            return VM_CodeAddress(i) + static_cast<uint64_t>(at - entry->bytecode);
        }
    }
    return 0;
}

// This fills a table entry but writes no break word into the code. An address that already has an
// entry counts as success and takes no second one.
bool VM_AddBreakpoint(uint64_t codeAddress) {
    uint8_t* at = VM_BreakpointTarget(codeAddress);
    if (!at) return false;
    if (Find(at)) return true;
    VMBreakpoint* free = Find(nullptr);
    if (!free) return false;
    *free = {at, VM_WordUnderBreakpoint(at)};
    return true;
}

void VM_RemoveBreakpoint(uint64_t codeAddress) {
    uint8_t* at = VM_BreakpointTarget(codeAddress);
    if (!at) return;
    if (VMBreakpoint* breakpoint = Find(at)) Free(*breakpoint);
}

void VM_ClearBreakpoints() {
    for (VMBreakpoint& breakpoint : g_Script.debug.breakpoints) {
        // Unused entries are skipped because Free reads the code through the address.
        if (breakpoint.address) Free(breakpoint);
    }
}

int32_t VM_BreakpointCount() {
    int32_t n = 0;
    for (const VMBreakpoint& breakpoint : g_Script.debug.breakpoints) n += breakpoint.address != nullptr;
    return n;
}
