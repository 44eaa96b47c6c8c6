// Putting a state record that holds a lock back to its start.
#pragma once
#include <new>
#include <type_traits>

// A lock can be neither copied nor assigned, so such a record is built anew in place. The record must
// have nothing to destroy (its owner freed what it held) and its lock must be free.
template <typename Record>
void StateRecord_Rebuild(Record& record) {
    static_assert(std::is_trivially_destructible_v<Record>, "a rebuilt record must have nothing to destroy");
    new (&record) Record();
}
