// Emitters, the listener and the falloff model of the voice engine.
#pragma once
#include <cstdint>

// The emitter list and the one listener.
struct AudioEmitterState {};
