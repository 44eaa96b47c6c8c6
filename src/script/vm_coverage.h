// The coverage count of the interpreter (built with -DCL_VM_COVERAGE=ON; nothing of it exists otherwise): for every
// instruction the loop carries out, whether it ran inside a superinstruction's run, as a prepared single
// instruction or on the general path (its handler routine), and for the general
// path which form the instruction had and which prepared step gave it up. The runner prints the shares when it
// ends: to standard error, or to the file CL_VM_COVERAGE_FILE names.
//
// The loop keeps one unit open at a time: what it entered at its last dispatch (a run, a single or a general
// instruction), from the instruction it starts at. The unit is closed when the loop leaves it (the next
// dispatch, a change of code, the handler, the code's end), from the position of the last instruction the unit
// carried out, which the loop leaves in pc as the single steps leave it; a run's count is the instructions from
// its start to there.
//
// With CL_VM_COVERAGE_WORDS=1 in the environment every code runs in the word-by-word loop instead (the one a
// debugger gets), which counts each instruction it carries out: the same program's two totals must be equal.
#pragma once
#if CL_VM_COVERAGE
#include <cstdint>

struct VMStep;

// The open unit of one loop.
struct VMCoverUnit {
    uint32_t label = 0;   // the step's label (a handler slot or kStepGeneral for a general instruction)
    uint32_t origin = 0;  // for a general instruction: the label of the step that gave it up, or its own
    uint32_t how = 0;     // VMCoverHow, for a general instruction
    uint32_t line = 0;    // the loop's source line of the fallback that gave it up, 0 for none
    uint32_t form = 0;    // the general instruction's form (VMCover_Form)
    int32_t start = 0;    // the position the unit starts at
    uint32_t epoch = 0;   // the steps' epoch when it started (a run is counted by its steps only while it stands)
    bool pending = false;
    bool general = false;
    bool handler = false;  // the general instruction went on to its handler routine
};

enum VMCoverHow : uint32_t {
    kCoverPrepared = 0,  // the prepared form left the instruction to its handler slot
    kCoverFallback = 1,  // a single's or a run's guard failed: its handler took the instruction
    kCoverToHandler = 2,  // a single's or a run's case went to the handler routine
    kCoverUnprepared = 3,  // code without a prepared form (a debugger, code entered off a word boundary)
};

// A dispatch to the step `label` at position `at` (steps null: the word there, by its handler slot). `last` is the
// last instruction the open unit carried out.
[[gnu::noinline]] void VMCover_Enter(VMCoverUnit& unit, const VMStep* steps, const uint8_t* code, int32_t last,
                                     int32_t at, uint32_t label);
// Closes the open unit at `last`.
[[gnu::noinline]] void VMCover_Close(VMCoverUnit& unit, const VMStep* steps, int32_t last);
// The open unit gives up the instruction at pc to the general path (how: kCoverFallback or kCoverToHandler);
// what a run carried out before pc stays the run's. A handler routine closes the unit at once.
[[gnu::noinline]] void VMCover_GiveUp(VMCoverUnit& unit, const VMStep* steps, const uint8_t* code, int32_t pc,
                                      uint32_t how, uint32_t line);
// One instruction a case carried out on the side as the single step `label` (a popz.v after a returning call).
[[gnu::noinline]] void VMCover_One(uint32_t label);
// One instruction of the word-by-word loop.
[[gnu::noinline]] void VMCover_Word();
// Whether every code runs word by word (CL_VM_COVERAGE_WORDS=1).
bool VMCover_WordByWord();
// Prints the count (once); the runner calls it when it ends.
void VMCover_Report();
#endif
