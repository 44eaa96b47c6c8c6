// The script layer's shut-down in two halves, run before Script_ResetState forgets the record.
//
// The module's stop runs the first half, its reset (after the upper modules' resets) the second. Test
// fixtures free what they make through the same routines, so every test program is leak-free whether a test
// runs alone or the whole program runs in one process.
#pragma once

// The first half: the thrown value, the global variables' object, every object of the object layer (not
// instances: their owners delete them) and the object table.
void Script_FreeObjects();

// The second half: the built-in table, constants, scripts, codes, variable names, string handles, the kept
// error texts and the with-list. Values held elsewhere may still be released after the first half, so
// upper layers reset between the two.
void Script_FreeTables();
