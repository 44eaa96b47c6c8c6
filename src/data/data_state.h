// The data layer's mutable state in one record: the container pools, the precision of every
// container comparison, the buffer registry and the files scripts hold open.
#pragma once
#include <type_traits>

#include "data/buffer_registry.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"
#include "data/file_slots.h"

struct DataState {
    DsRuntime ds;
    double DsPrecision = kDsDefaultPrecision;
    BufferRegistry buffers;
    FileModule files{};
};
extern DataState g_Data;
// Worker threads may still file containers while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<DataState>);

// Destroys every container, frees the pools and puts every field back to its start: a fresh runtime
// for tests and the final shut-down (game end and restart keep the containers). No other thread may
// be using the pools.
void Data_ResetState();
