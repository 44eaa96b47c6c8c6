// libzip, opened on first use (see lazy_library.h): it pulls in the compression and crypto libraries.
#include <zip.h>

#include "port/lazy_library.h"

namespace {
// Stands in for the libzip functions listed below, so that callers use the ordinary zip.h names
// while the library itself is opened late. The forwards share this one object, so they resolve
// against the same loaded copy. The ".4" in the name selects the library's binary interface, which
// has to agree with the zip.h the signatures below are compiled against.
LazyLibrary g_Zip{"libzip.so.4", {}, nullptr};
}  // namespace

// Each entry names the library object, the return type, the function, its parameter list and the
// arguments passed on. The parentheses keep a list with commas together as one macro argument.
// Both lists must keep the same order, as in zip_fread with file, buffer, length, and the types
// must match the declaration in zip.h.
CL_LAZY_FORWARD(g_Zip, void, zip_discard, (zip_t *_Nonnull archive), (archive))
CL_LAZY_FORWARD(g_Zip, void, zip_error_clear, (zip_t *_Nonnull archive), (archive))
CL_LAZY_FORWARD(g_Zip, int, zip_error_code_zip, (const zip_error_t *_Nonnull error), (error))
CL_LAZY_FORWARD(g_Zip, void, zip_error_fini, (zip_error_t *_Nonnull error), (error))
CL_LAZY_FORWARD(g_Zip, void, zip_error_init, (zip_error_t *_Nonnull error), (error))
CL_LAZY_FORWARD(g_Zip, int, zip_fclose, (zip_file_t *_Nonnull file), (file))
CL_LAZY_FORWARD(g_Zip, zip_file_t *_Nullable, zip_fopen_index, (zip_t *_Nonnull archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags))
CL_LAZY_FORWARD(g_Zip, zip_int64_t, zip_fread, (zip_file_t *_Nonnull file, void *_Nonnull buffer, zip_uint64_t length), (file, buffer, length))
CL_LAZY_FORWARD(g_Zip, zip_error_t *_Nonnull, zip_get_error, (zip_t *_Nonnull archive), (archive))
CL_LAZY_FORWARD(g_Zip, const char *_Nullable, zip_get_name, (zip_t *_Nonnull archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags))
CL_LAZY_FORWARD(g_Zip, zip_int64_t, zip_get_num_entries, (zip_t *_Nonnull archive, zip_flags_t flags), (archive, flags))
CL_LAZY_FORWARD(g_Zip, zip_t *_Nullable, zip_open_from_source, (zip_source_t *_Nonnull source, int flags, zip_error_t *_Nullable error), (source, flags, error))
CL_LAZY_FORWARD(g_Zip, zip_source_t *_Nullable, zip_source_buffer_create, (const void *_Nullable data, zip_uint64_t length, int freep, zip_error_t *_Nullable error), (data, length, freep, error))
CL_LAZY_FORWARD(g_Zip, void, zip_source_free, (zip_source_t *_Nullable source), (source))
CL_LAZY_FORWARD(g_Zip, int, zip_stat_index, (zip_t *_Nonnull archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t *_Nonnull stat), (archive, index, flags, stat))
CL_LAZY_FORWARD(g_Zip, void, zip_stat_init, (zip_stat_t *_Nonnull stat), (stat))
