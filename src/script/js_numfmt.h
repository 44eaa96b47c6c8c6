// Number text of the object layer: the fewest decimal digits that read back as the same double.
#pragma once
#include <cstddef>

// Writes the text of *value into buffer and returns a pointer to its terminating NUL, or null when the
// buffer is too small. digitCount <= 0 asks for the shortest round-trip digits; a positive count asks for
// that many significant digits, correctly rounded. The buffer needs at least digitCount + 10 bytes.
// Layout: fixed for point positions -6 < n <= k + 20 (k digits), else d.ddde+-x; "NaN", "Infinity",
// "-Infinity", "0" and "-0" for the special values.
char* DoubleToShortestString(char* buffer, const double* value, int digitCount, size_t bufferSize);
