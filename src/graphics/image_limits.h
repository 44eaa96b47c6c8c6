// Size limits every image reader checks before it allocates: images come from game files and from
// the network, and a header may claim any size.
#pragma once
#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = int64_t{1} << 26;  // 256 MiB of 32-bit pixels

// True when width x height is a size the runtime will hold as 32-bit pixels.
constexpr bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}
