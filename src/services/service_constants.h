// The service layer's named constants.
#pragma once

// Adds them with Code_Constant_AddReal; the services module's constants, added after the built-in ones.
void KuvoFunctions_RegisterConstants();
