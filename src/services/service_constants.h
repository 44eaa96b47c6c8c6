// The service layer's named constants.
#pragma once

// Adds them with Code_Constant_AddReal; called at the end of Code_Constant_Init.
void KuvoFunctions_RegisterConstants();
