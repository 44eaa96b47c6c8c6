// The triangle wave behind the particle wiggles: period P steps, amplitude 1, driven by an integer.
#pragma once
#include <cstdint>

inline float ParticleWave(int32_t period, int64_t n) {
    int64_t phase = n % period;
    if (phase < 0) phase += period;
    float t = static_cast<float>(phase) / (static_cast<float>(period) / 4.0f);
    if (t > 2.0f) t = 4.0f - t;
    return t - 1.0f;
}
