// A shared object's dynamic section: the libraries it needs and its run paths, read as the loader would.
#include "fuzz_target.h"
#include "platform/library_needs.h"

CL_FUZZ_TARGET(library_needs) {
    LibraryNeeds needs;
    LibraryNeeds_FromMemory(data, size, &needs);
    return 0;
}
