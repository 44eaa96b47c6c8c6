// Atlas texts: pages and regions read, every region looked up again by name.
#include <string>

#include "fuzz_target.h"
#include "skeleton/model.h"

CL_FUZZ_TARGET(skeleton_atlas) {
    Atlas* atlas = Atlas_Create(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), "folder", 0);
    if (atlas) {
        for (const auto& region : atlas->regions) Atlas_FindRegion(atlas, region->name.c_str());
        Atlas_Dispose(atlas);
    }
    return 0;
}
