// Stand-in for the path step the frame calls, whose real form comes with paths.
#include "script/instance.h"

// Without paths no instance follows one, so no path ends.
bool CInstance::AdvancePath() { return false; }
