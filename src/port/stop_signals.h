// SIGINT, SIGTERM and SIGHUP (what a closed terminal sends) ask the runner to end: the first one is kept and the
// run ends in order (its game-end events run and its files are written); a second one ends the process at once,
// as it would have without the handlers. SDL installs no handlers of its own once these are in place.
#pragma once

// Installs the handlers; call before anything starts SDL. Harmless to call again.
void PortSignals_Install();

// The number of the first stop signal received, or 0.
int PortSignals_Received();
