// Every value the ds containers hold, for the script collector: objects kept only in a container
// stay alive.
#pragma once

struct RValue;

// Visits the keys and values of maps, the items of lists, stacks and queues, the cells of grids and the
// values and priorities of priority queues.
void Ds_VisitValues(void (*visit)(const RValue* value, void* context), void* context);
