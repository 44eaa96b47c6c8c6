// The coverage count of the interpreter: see vm_coverage.h.
#include "script/vm_coverage.h"

#if CL_VM_COVERAGE
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/builtin_variables.h"
#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "script/vm_prepare.h"

namespace {

// The names of the steps' labels: the handler slots by their opcodes' low five bits, then the rows and singles.
const char* const kRowNames[] = {
#define VM_COVER_ROW_NAME(name, label, thenBranch) #name,
    VM_STEP_SHAPES(VM_COVER_ROW_NAME)
#undef VM_COVER_ROW_NAME
};
const char* const kSingleNames[] = {
#define VM_COVER_SINGLE_NAME(name, label) #name,
    VM_STEP_SINGLES(VM_COVER_SINGLE_NAME)
#undef VM_COVER_SINGLE_NAME
};
// Both tables are indexed by a label less the first label of its range. A list longer or shorter
// than its range would name the wrong step or be read past its end, so the build stops instead.
static_assert(sizeof kRowNames / sizeof kRowNames[0] == kStepFirstSingle - kStepFirstSuper, "a name for every row");
static_assert(sizeof kSingleNames / sizeof kSingleNames[0] == kStepGeneral - kStepFirstSingle,
              "a name for every single");

// Turns a label into the name the report prints. A label below kStepFirstSuper has no name here
// and is printed as its number: label 5 gives "slot 0x05".
std::string LabelName(uint32_t label) {
    if (label >= kStepFirstSuper && label < kStepFirstSingle) return kRowNames[label - kStepFirstSuper];
    if (label >= kStepFirstSingle && label < kStepGeneral) return std::string("One") + kSingleNames[label - kStepFirstSingle];
    if (label == kStepGeneral) return "general step";
    if (label == kStepEnd) return "end";
    char text[32];
    snprintf(text, sizeof text, "slot 0x%02x", label);
    return text;
}

// Labels whose instructions are counted by form rather than by label. A label that is neither one
// of these nor a run is taken for a single in VMCover_Close.
bool IsGeneralLabel(uint32_t label) { return label < kStepFirstSuper || label == kStepGeneral; }
bool IsRowLabel(uint32_t label) { return VM_StepIsRun(label); }

// A run that gave up adds to gaveUp and partInstructions but not to runs or instructions, so
// instructions divided by runs stays the mean length of completed runs.
struct RowCount {
    uint64_t runs = 0;          // runs the loop entered and left through their own end
    uint64_t instructions = 0;  // instructions those runs carried out
    uint64_t gaveUp = 0;        // runs that gave their first instruction (or a later one) to the general path
    uint64_t partInstructions = 0;  // instructions runs carried out before they gave one up
};

// The row, single, general and word counts are disjoint and add up to the report's total.
// handlerInstructions overlaps them and must not be added in. The arrays are indexed by the whole
// label, not by its offset within a range.
struct Counts {
    uint64_t rowInstructions = 0, singleInstructions = 0, generalInstructions = 0, handlerInstructions = 0,
             wordInstructions = 0, uncountedRuns = 0;
    uint64_t steps = 0;  // dispatches the loop made: a fused row, a single, a general case or a word each
    RowCount rows[kStepLabelCount];
    uint64_t singles[kStepLabelCount] = {};
    uint64_t singlesGaveUp[kStepLabelCount] = {};
    // By form, origin, how, line and whether the handler routine ran (Key).
    std::unordered_map<uint64_t, uint64_t> general;
    bool reported = false;
};

Counts& TheCounts() {
    static Counts* counts = new Counts;  // kept to the process's end: the report runs as it ends
    return *counts;
}

// Packs what tells one line of the general table from another: form in bits 0-31, origin in 32-39,
// how in 40-41, line in 42-57, handler in 58. VMCover_Report unpacks the same layout, so the two
// change together. Origin keeps eight bits, so labels must stay below 256 to be named correctly; a
// line of 65536 would come back as 0, which the report takes for no line.
uint64_t Key(const VMCoverUnit& unit) {
    return uint64_t{unit.form} | uint64_t{unit.origin & 0xFF} << 32 | uint64_t{unit.how & 3} << 40 |
           uint64_t{unit.line & 0xFFFF} << 42 | uint64_t{unit.handler} << 58;
}

// The form of the instruction at `at`: the word's opcode and types, and for an instruction naming a variable, its
// scope, the kind of reference and whether the variable is a built-in one, an argument or the argument array
// (bits 16 up); for a call, whether it names a script.
uint32_t FormAt(const uint8_t* code, int32_t at) {
    uint32_t word;
    memcpy(&word, code + at, 4);
    const uint32_t opcode = word >> 24;
    uint32_t form = opcode | ((word >> 16) & 0xFF) << 8;
    // An instruction shorter than 8 bytes has no operand word; reading one would take the next
    // instruction's bytes or run past the end of the code.
    if (VM_InstructionLength(word) < 8) return form;
    uint32_t operand;
    memcpy(&operand, code + at + 4, 4);
    const bool names = ((opcode == VM_OP_PUSH || opcode == VM_OP_PUSHV) && VM_Type1(word) == VM_TYPE_VARIABLE) ||
                       opcode == VM_OP_PUSHL || opcode == VM_OP_PUSHG || opcode == VM_OP_PUSHB ||
                       opcode == VM_OP_POP || opcode == VM_OP_POPV;
    if (opcode == VM_OP_CALL) return form | (static_cast<int32_t>(operand) >= 100000 ? 1u : 2u) << 24;
    if (!names) return form;
    const int32_t target = VM_Immediate(word);
    uint32_t scope;
    switch (target) {
    case TARGET_LOCAL: scope = 1; break;
    case TARGET_SELF: scope = 2; break;
    case TARGET_OTHER: scope = 3; break;
    case TARGET_GLOBAL: scope = 4; break;
    case TARGET_BUILTIN: scope = 5; break;
    case -9: scope = 6; break;  // the instance whose id is on the stack
    default: scope = target >= 0 ? 7 : 8; break;
    }
    // These three opcodes settle the scope themselves, so they override whatever the immediate
    // gave above.
    if (opcode == VM_OP_PUSHL) scope = 1;
    if (opcode == VM_OP_PUSHG) scope = 4;
    if (opcode == VM_OP_PUSHB) scope = 5;
    // The operand's top three bits are the kind of reference and its low 28 bits the variable's
    // id: 0xA0000005 is reference kind 5 of variable 5.
    const int32_t id = static_cast<int32_t>(operand & 0x0FFFFFFF);
    uint32_t variable = 0;  // a variable of the game's
    // The argument array's id is matched first, since the range test below could otherwise class
    // it with the built-in variables. That range test also keeps the index into slotOfId within
    // bounds.
    if (id == g_Script.argumentReads.arrayId) variable = 3;
    else if (id >= 0 && id < kBuiltinVariableIdLimit && id < g_Script.variables.builtinCount)
        variable = g_Script.argumentReads.slotOfId[id] >= 0 ? 2 : 1;
    // Scope lands in bits 16-19, the reference kind in 20-22 and the variable's class in 24-25;
    // FormName takes them apart at the same places.
    return form | scope << 16 | (operand >> 29) << 20 | variable << 24;
}

// The inverse of FormAt, giving readable text. The scope and variable numbers index kScopes and
// kVariables, so a number added in FormAt needs its entry in the matching table here.
std::string FormName(uint32_t form) {
    const uint32_t opcode = form & 0xFF, types = form >> 8 & 0xFF;
    std::string name = VM_OpcodeName(static_cast<uint8_t>(opcode));
    // Opcode bits 0x80 and 0x20 decide the suffixes: 0x80 alone means one type, neither means two
    // with the low nibble first, and an opcode with 0x20 set gets none.
    if ((opcode & 0xA0) == 0x80) name += VM_TypeSuffix(types & 0xF);
    else if ((opcode & 0xA0) == 0) name = name + VM_TypeSuffix(types & 0xF) + VM_TypeSuffix(types >> 4);
    if (opcode == VM_OP_CALL) return name + ((form >> 24) == 1 ? " script" : " built-in");
    const uint32_t scope = form >> 16 & 0xF;
    // FormAt gives an instruction naming a variable a scope from 1 to 8, so 0 means there is no
    // variable to describe.
    if (!scope) return name;
    static const char* const kScopes[] = {"", "local", "self", "other", "global", "built-in", "stacktop", "object", "scope<0"};
    name = name + " " + kScopes[scope];
    const uint32_t ref = form >> 20 & 7;
    if (ref == 1) name += "[]";  // an element, the index on the stack
    else if (ref != 5) name += " ref" + std::to_string(ref);
    static const char* const kVariables[] = {"", " built-in variable", " argument", " argument[]"};
    return name + kVariables[form >> 24 & 3];
}

// Instructions from `from` to `to` (both instruction positions of the steps' code, `to` included).
uint64_t InstructionsBetween(const VMStep* steps, int32_t from, int32_t to) {
    // Walks the steps by their byte lengths, one step for each 4-byte word of code. From 0 to 12
    // with lengths 4, 8 and 4 it visits 0, 4 and 12 and returns 3. A length of 0 would never
    // advance, so it ends the walk, and the cap bounds a walk over a very long range.
    uint64_t n = 0;
    for (int32_t p = from; p <= to && n < 100000; n++) {
        const VMStep& step = steps[p / 4];
        if (step.length == 0) break;
        p += step.length;
    }
    return n;
}

// What a run carried out from its start to `last` (included): counted from its steps while they stand; a run
// whose steps went meanwhile is counted as one instruction, and reported.
uint64_t RunInstructions(const VMCoverUnit& unit, const VMStep* steps, int32_t last) {
    // A run of one instruction needs no steps, so it is counted exactly even when they are gone.
    if (last == unit.start) return 1;
    // The epoch is compared before the steps are read: once it has moved on, the prepared form
    // they belong to may have been freed. A last position before the start cannot be walked
    // forward either.
    if (!steps || unit.epoch != g_VMStepsEpoch || last < unit.start) {
        TheCounts().uncountedRuns++;
        return 1;
    }
    return InstructionsBetween(steps, unit.start, last);
}

void CountGeneral(const VMCoverUnit& unit) {
    Counts& c = TheCounts();
    // The how value picks the total, while the handler count is added on top of it. An instruction
    // whose form was met before raises its existing entry in the map.
    if (unit.how == kCoverUnprepared) c.wordInstructions++;
    else c.generalInstructions++;
    if (unit.handler) c.handlerInstructions++;
    c.general[Key(unit)]++;
}

// Makes the unit a single pending instruction of the general path. The form is read now because
// VMCover_Close is not given the code. The unit's label and epoch are left as they are.
void StartGeneral(VMCoverUnit& unit, const uint8_t* code, int32_t at, uint32_t origin, uint32_t how, uint32_t line) {
    unit.pending = true;
    unit.general = true;
    unit.handler = false;
    unit.start = at;
    unit.origin = origin;
    unit.how = how;
    unit.line = line;
    unit.form = code ? FormAt(code, at) : 0;
}

const char* HowName(uint32_t how) {
    switch (how) {
    case kCoverPrepared: return "left general";
    case kCoverFallback: return "guard failed";
    case kCoverToHandler: return "to handler";
    default: return "unprepared";
    }
}

double Share(uint64_t part, uint64_t whole) { return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0; }

}  // namespace

// Books the pending unit under its general form, its row or its single, `last` being the position
// of the last instruction it carried out. Clearing pending first makes a second close do nothing,
// which VMCover_Enter relies on after a unit was already closed by VMCover_GiveUp.
void VMCover_Close(VMCoverUnit& unit, const VMStep* steps, int32_t last) {
    if (!unit.pending) return;
    unit.pending = false;
    Counts& c = TheCounts();
    if (unit.general) {
        CountGeneral(unit);
    } else if (IsRowLabel(unit.label)) {
        const uint64_t n = RunInstructions(unit, steps, last);
        c.rows[unit.label].runs++;
        c.rows[unit.label].instructions += n;
        c.rowInstructions += n;
    } else {
        c.singles[unit.label]++;
        c.singleInstructions++;
    }
}

void VMCover_Enter(VMCoverUnit& unit, const VMStep* steps, const uint8_t* code, int32_t last, int32_t at, uint32_t label) {
    // The previous unit has to be booked before its label, epoch and start are overwritten below.
    VMCover_Close(unit, steps, last);
    if (steps && label == kStepEnd) return;  // the code's end: no instruction
    TheCounts().steps++;
    unit.label = label;
    // Kept so that RunInstructions can tell at the close whether the steps still stand.
    unit.epoch = g_VMStepsEpoch;
    if (!steps) {
        StartGeneral(unit, code, at, label, kCoverUnprepared, 0);
    } else if (IsGeneralLabel(label)) {
        StartGeneral(unit, code, at, label, kCoverPrepared, 0);
    } else {
        unit.pending = true;
        unit.general = false;
        unit.start = at;
    }
}

// Moves the instruction at pc from the fused row or single that could not finish it to the general
// path, with the old label as its origin. A unit already general keeps its form and how, and at
// most gains the handler mark.
void VMCover_GiveUp(VMCoverUnit& unit, const VMStep* steps, const uint8_t* code, int32_t pc, uint32_t how, uint32_t line) {
    Counts& c = TheCounts();
    if (!unit.pending) {
        // (not seen: every case is entered by a dispatch)
        StartGeneral(unit, code, pc, kStepGeneral, how, line);
    } else if (!unit.general) {
        // A run keeps what it carried out before pc; the instruction at pc goes to the general path.
        if (IsRowLabel(unit.label)) {
            // RunInstructions includes the instruction at pc, which is counted as general instead,
            // hence the 1 taken off. With 4-byte instructions, a start of 0 and pc 8 it counts 3,
            // and 2 stay with the row. If the steps are stale it returns 1, leaving 0.
            const uint64_t before = pc > unit.start ? RunInstructions(unit, steps, pc) - 1 : 0;
            c.rows[unit.label].gaveUp++;
            c.rows[unit.label].partInstructions += before;
            c.rowInstructions += before;
        } else {
            // The instruction is not added to singles, since it will be counted as general; adding
            // it in both places would count it twice in the total.
            c.singlesGaveUp[unit.label]++;
        }
        StartGeneral(unit, code, pc, unit.label, how, line);
    }
    // With the handler the instruction's path is settled, so it is booked at once. For another
    // how, the unit stays pending until the next VMCover_Enter or VMCover_Close.
    if (how == kCoverToHandler) {
        unit.handler = true;
        VMCover_Close(unit, steps, pc);
    }
}

// Counts a single without a unit and without raising steps, so a pending unit is left untouched.
void VMCover_One(uint32_t label) {
    Counts& c = TheCounts();
    c.singles[label]++;
    c.singleInstructions++;
}

// Counts an instruction decoded from its word without recording its form, so it appears in the
// totals but not in the general table.
void VMCover_Word() {
    TheCounts().wordInstructions++;
    TheCounts().steps++;
}

bool VMCover_WordByWord() {
    // The environment is read at the first call and the answer kept; a later change of the
    // variable has no effect.
    static const bool words = [] {
        const char* value = getenv("CL_VM_COVERAGE_WORDS");
        return value && strcmp(value, "1") == 0;
    }();
    return words;
}

// Prints the totals, then the rows, singles and general forms, at most once per process. It does
// not close a unit still pending, so that unit's instructions are missing unless VMCover_Close ran
// before.
void VMCover_Report() {
    Counts& c = TheCounts();
    if (c.reported) return;
    c.reported = true;
    FILE* out = stderr;
    const char* path = getenv("CL_VM_COVERAGE_FILE");
    if (path && *path) {
        out = fopen(path, "w");
        if (!out) {
            fprintf(stderr, "vm coverage: cannot write %s\n", path);
            out = stderr;
        }
    }
    const uint64_t total = c.rowInstructions + c.singleInstructions + c.generalInstructions + c.wordInstructions;
    fprintf(out,
            "vm coverage: instructions %llu rows %llu singles %llu general %llu handler %llu words %llu uncounted %llu "
            "steps %llu\n",
            static_cast<unsigned long long>(total), static_cast<unsigned long long>(c.rowInstructions),
            static_cast<unsigned long long>(c.singleInstructions), static_cast<unsigned long long>(c.generalInstructions),
            static_cast<unsigned long long>(c.handlerInstructions), static_cast<unsigned long long>(c.wordInstructions),
            static_cast<unsigned long long>(c.uncountedRuns), static_cast<unsigned long long>(c.steps));
    fprintf(out, "  fused rows %6.2f%%  singles %6.2f%%  general %6.2f%% (handler routines %.2f%%)  word by word %.2f%%\n",
            Share(c.rowInstructions, total), Share(c.singleInstructions, total), Share(c.generalInstructions, total),
            Share(c.handlerInstructions, total), Share(c.wordInstructions, total));

    std::vector<uint32_t> order;
    for (uint32_t l = kStepFirstSuper; l < kStepFirstSingle; l++)
        if (c.rows[l].runs || c.rows[l].gaveUp) order.push_back(l);
    // Rows are ordered by the instructions of their completed runs, while the share printed also
    // includes those carried out before a run gave up.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return c.rows[a].instructions > c.rows[b].instructions; });
    fprintf(out, "rows: %% of instructions, runs, instructions a run, gave up (instructions before)\n");
    for (uint32_t l : order) {
        const RowCount& r = c.rows[l];
        fprintf(out, "  %7.3f%% %12llu %5.2f %10llu (%llu)  %s\n", Share(r.instructions + r.partInstructions, total),
                static_cast<unsigned long long>(r.runs), r.runs ? static_cast<double>(r.instructions) / static_cast<double>(r.runs) : 0.0,
                static_cast<unsigned long long>(r.gaveUp), static_cast<unsigned long long>(r.partInstructions),
                LabelName(l).c_str());
    }
    order.clear();
    for (uint32_t l = kStepFirstSingle; l < kStepGeneral; l++)
        if (c.singles[l] || c.singlesGaveUp[l]) order.push_back(l);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return c.singles[a] > c.singles[b]; });
    fprintf(out, "singles: %% of instructions, executed, gave up\n");
    for (uint32_t l : order)
        fprintf(out, "  %7.3f%% %12llu %10llu  %s\n", Share(c.singles[l], total), static_cast<unsigned long long>(c.singles[l]),
                static_cast<unsigned long long>(c.singlesGaveUp[l]), LabelName(l).c_str());

    std::vector<std::pair<uint64_t, uint64_t>> general(c.general.begin(), c.general.end());
    // Equal counts are ordered by key, because the map's own order is unspecified and would make
    // two reports hard to compare.
    std::sort(general.begin(), general.end(), [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
    const char* limitText = getenv("CL_VM_COVERAGE_TOP");
    // A value that does not start with a number reads as 0, which lists no forms and leaves just
    // the line saying how many more there are.
    const size_t limit = limitText ? static_cast<size_t>(strtoul(limitText, nullptr, 10)) : 40;
    fprintf(out, "general path: %% of instructions, executed, form, from, how (loop line), handler routine\n");
    for (size_t i = 0; i < general.size() && i < limit; i++) {
        const uint64_t key = general[i].first;
        const uint32_t form = static_cast<uint32_t>(key), origin = key >> 32 & 0xFF, how = key >> 40 & 3,
                       line = key >> 42 & 0xFFFF;
        const bool handler = key >> 58 & 1;
        // The origin is a label that failed for a guard or handler case. For a prepared step it
        // tells the general step from a handler slot, and for unprepared code it is not shown.
        std::string from = how == kCoverUnprepared ? "-"
                           : how == kCoverPrepared ? (origin == kStepGeneral ? "general step" : "not prepared")
                                                   : LabelName(origin);
        std::string howText = HowName(how);
        if (line) howText += " (line " + std::to_string(line) + ")";
        fprintf(out, "  %7.3f%% %12llu  %-36s %-40s %s%s\n", Share(general[i].second, total),
                static_cast<unsigned long long>(general[i].second), FormName(form).c_str(), from.c_str(), howText.c_str(),
                handler ? ", handler" : "");
    }
    if (general.size() > limit) fprintf(out, "  (%zu more forms)\n", general.size() - limit);
    if (out != stderr) fclose(out);
    else fflush(out);
}
#endif
