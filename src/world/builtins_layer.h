// The layer family's registration: layers, background, sprite and tilemap elements and tile words.
#pragma once

// Registers the family's 94 built-ins in their order; the last family of the start-up registration.
void Layer_RegisterFunctions();
