#include "world/pending_world.h"

#include "script/instance.h"

void Room_FitWindow() {}

// Without paths no instance follows one, so no path ends.
bool CInstance::AdvancePath() { return false; }
