// Start and end of the program's global state, in one fixed order.
#pragma once

void Globals_Init();
void Globals_Shutdown();
