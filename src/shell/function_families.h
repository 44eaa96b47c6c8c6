// The start-up registration of the built-ins.
#pragma once

// Registers every built-in function family in its fixed order (first pass, general header).
void InitCSLFunctions();
