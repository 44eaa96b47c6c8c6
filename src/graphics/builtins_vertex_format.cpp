// The vertex-format built-ins: the format builder, its registration and deletion.
#include <string>

#include "graphics/builtins_vertex.h"
#include "graphics/graphics_state.h"
#include "graphics/vertex_format.h"
#include "platform/crt.h"
#include "script/runtime_error.h"

namespace {

// Builds vertex formats for scripts step by step: the begin call makes an empty format in the
// shared format table, the adders append elements to it, and the end call registers it and returns
// its id. One format at a time can be under construction, held in building, so calls must run
// begin, adders, end. nextBit goes with it and gives each added element its own bit. Every handler
// sets the result to -1 first, and only a completed end call replaces that with an id.
VertexFormatTable& Table() { return g_Graphics.vertex.formats; }

// The joined text is a temporary that lives until this call returns, so the pointer is good only
// for its duration.
void Report(const char* name, const char* what) { Code_RuntimeError((std::string(name) + what).c_str(), false); }

// The checks every adder makes, then the element.
void AddElement(const char* name, int32_t argc, int32_t type, int32_t usage) {
    VertexFormatTable& t = Table();
    if (argc != 0) {
        Report(name, "(): Illegal argument count");
    } else if (!t.building) {
        // This test must come before the nextBit one: the end call leaves nextBit at 0, so the
        // other order would report too many elements when no format is open.
        Report(name, "(): haven't started a new format.");
    } else if (t.nextBit == 0) {
        Report(name, "(): Too many elements");
    } else {
        t.building->AddElement(type, usage, t.nextBit);
        // The bits run 1, 2, 4 and so on. Once the top bit is shifted out the value is 0, which
        // the next adder reads as full.
        t.nextBit <<= 1;
    }
}

}  // namespace

CL_BUILTIN(F_VertexFormatBegin) {
    Result_Real(result, -1.0);
    VertexFormatTable& t = Table();
    if (argc != 0) {
        Code_RuntimeError("vertex_format_begin(): Illegal argument count", false);
    } else if (t.building) {
        // The unfinished format and its bit stay as they were, so the script can still add to it
        // and end it.
        Code_RuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    } else {
        t.building = new CVertexFormat;
        t.nextBit = 1;
    }
}

CL_BUILTIN(F_VertexFormatEnd) {
    Result_Real(result, -1.0);
    VertexFormatTable& t = Table();
    if (argc != 0) {
        Code_RuntimeError("vertex_format_end(): Illegal argument count", false);
        return;
    }
    if (!t.building) {
        Code_RuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.", false);
        return;
    }
    // Later steps use the returned pointer, not the one passed in, because the id must come from
    // the format that registration answers with.
    CVertexFormat* format = VertexFormat_Register(t.building);
    // Cleared without a delete, as the pointer has been handed to registration. Leaving it set
    // would make the next begin call fail.
    t.building = nullptr;
    t.nextBit = 0;
    VertexFormat_CreateDeclaration(format);
    Result_Real(result, format->id);
}

CL_BUILTIN(F_VertexFormatDelete) {
    Result_Real(result, -1.0);
    if (argc != 1) {
        Code_RuntimeError("vertex_delete_buffer: Illegal argument count", true);
        return;
    }
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_REAL) {
        Code_RuntimeError("vertex_delete_buffer: Illegal argument type", true);
        return;
    }
    const int32_t id = Crt_DoubleToInt32(Arg_Value(argc, args, 0)->val.real);
    // Slots can be null, and the match is on the format's id, not on its position. An id that
    // matches nothing ends the loop without an error.
    for (CVertexFormat* format : Table().slots) {
        if (format && format->id == id) {
            VertexFormat_Delete(format);
            // Leaving at once means the loop does not touch the slots or the format again after
            // the deletion.
            return;
        }
    }
}

// This and the four adders below pass fixed type and usage constants, so AddElement has no ranges
// to check.
CL_BUILTIN(F_VertexFormatAddPosition) {
    Result_Real(result, -1.0);
    AddElement("vertex_format_add_position", argc, vertex_type::kFloat2, vertex_usage::kPosition);
}
CL_BUILTIN(F_VertexFormatAddPosition3d) {
    Result_Real(result, -1.0);
    AddElement("vertex_format_add_position_3d", argc, vertex_type::kFloat3, vertex_usage::kPosition);
}
CL_BUILTIN(F_VertexFormatAddColour) {
    Result_Real(result, -1.0);
    AddElement("vertex_format_add_colour", argc, vertex_type::kColour, vertex_usage::kColour);
}
CL_BUILTIN(F_VertexFormatAddNormal) {
    Result_Real(result, -1.0);
    AddElement("vertex_format_add_normal", argc, vertex_type::kFloat3, vertex_usage::kNormal);
}
CL_BUILTIN(F_VertexFormatAddTextcoord) {
    Result_Real(result, -1.0);
    AddElement("vertex_format_add_textcoord", argc, vertex_type::kFloat2, vertex_usage::kTexCoord);
}

CL_BUILTIN(F_VertexFormatAddCustom) {
    Result_Real(result, -1.0);
    VertexFormatTable& t = Table();
    if (argc != 2) {
        Code_RuntimeError("vertex_format_add_custom(): Illegal argument count", false);
        return;
    }
    // Both kinds are tested before val.real is read, since that member holds the value only for
    // reals.
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_REAL || RValue_Kind(Arg_Value(argc, args, 1)) != VALUE_REAL) {
        Code_RuntimeError("vertex_format_add_custom(): incorrect formats.", false);
        return;
    }
    const int32_t type = Crt_DoubleToInt32(Arg_Value(argc, args, 0)->val.real);
    const int32_t usage = Crt_DoubleToInt32(Arg_Value(argc, args, 1)->val.real);
    if (!t.building) {
        Code_RuntimeError("vertex_format_add_custom(): haven't started a new format.", false);
    } else if (t.nextBit == 0) {
        Code_RuntimeError("vertex_format_add_custom(): Too many elements", false);
    } else if (type < vertex_type::kFloat1 || type > vertex_type::kUByte4) {
        // Type and usage come from the script here, so both are held to their ranges, ends
        // included. A refused element uses up no bit.
        Code_RuntimeError("vertex_format_add_custom(): illegal types", false);
    } else if (usage < vertex_usage::kPosition || usage > vertex_usage::kLast) {
        Code_RuntimeError("vertex_format_add_custom(): illegal usage", false);
    } else {
        t.building->AddElement(type, usage, t.nextBit);
        t.nextBit <<= 1;
    }
}

namespace {

// Registered with flag 0, in this order.
constexpr BuiltinEntry kVertexFormatFunctions[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1, 0},
    {"vertex_format_end", F_VertexFormatEnd, 0, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2, 0},
};

}  // namespace

// The span points at a constant array with static lifetime, so it stays valid after the return.
std::span<const BuiltinEntry> VertexFormat_BuiltinRows() { return kVertexFormatFunctions; }
