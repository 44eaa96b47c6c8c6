// json-c, opened on first use (see lazy_library.h): loaded with the first JSON text parsed.
#include <json-c/json.h>

#include "port/lazy_library.h"

namespace {
// Defines the json-c calls for parsing text and reading the resulting values as forwards that
// share one library record. Code written against json.h thus needs no change: it parses, walks the
// objects and arrays, and releases the root.
LazyLibrary g_Json{"libjson-c.so.5", {}, nullptr};
}  // namespace

// Each entry repeats the return type and parameters from json.h, then the argument names in the
// same order, and has to agree with the header's declaration. Ownership stays json-c's own: an
// element fetched by index is borrowed from its array, so json_object_put is for the parsed root
// and not for the element.
CL_LAZY_FORWARD(g_Json, struct json_object *, json_object_array_get_idx, (const struct json_object *obj, size_t idx), (obj, idx))
CL_LAZY_FORWARD(g_Json, size_t, json_object_array_length, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, json_bool, json_object_get_boolean, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, double, json_object_get_double, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, int32_t, json_object_get_int, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, int64_t, json_object_get_int64, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, struct lh_table *, json_object_get_object, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, const char *, json_object_get_string, (struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, enum json_type, json_object_get_type, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, int, json_object_is_type, (const struct json_object *obj, enum json_type type), (obj, type))
CL_LAZY_FORWARD(g_Json, int, json_object_object_length, (const struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, int, json_object_put, (struct json_object *obj), (obj))
CL_LAZY_FORWARD(g_Json, void, json_tokener_free, (struct json_tokener *tok), (tok))
CL_LAZY_FORWARD(g_Json, enum json_tokener_error, json_tokener_get_error, (struct json_tokener *tok), (tok))
CL_LAZY_FORWARD(g_Json, size_t, json_tokener_get_parse_end, (struct json_tokener *tok), (tok))
CL_LAZY_FORWARD(g_Json, struct json_tokener *, json_tokener_new_ex, (int depth), (depth))
CL_LAZY_FORWARD(g_Json, struct json_object *, json_tokener_parse_ex, (struct json_tokener *tok, const char *str, int len), (tok, str, len))
CL_LAZY_FORWARD(g_Json, struct json_object *, json_tokener_parse, (const char *str), (str))
