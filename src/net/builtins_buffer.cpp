/*
 * Provides the script functions that queue buffer saves and loads, and joins their table with the
 * HTTP and network ones. A save or load checks its arguments, builds an item and puts it at the
 * head of a pending list in g_Net.bufferAsync. With no group open the item becomes a request
 * immediately and the script gets its id; with a group open it waits until the group ends, and one
 * request then covers the whole list. A non-null groupName is what marks a group as open.
 */
#include "net/builtins_buffer.h"
#include "net/builtins_runs.h"

#include <cstring>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/builtins_buffer.h"
#include "graphics/builtins_buffer_surface.h"
#include "graphics/builtins_vertex.h"
#include "net/buffer_async.h"
#include "net/builtins_http.h"
#include "net/builtins_network.h"
#include "net/net_state.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/runtime_error.h"

namespace {

constexpr const char* kMixingMessage = "mixing async save and loads in the same group";

// The old string is freed before the new one is copied, so text must not point into stored.
void ReplaceText(char*& stored, const char* text) {
    CL_FREE(stored);
    stored = KXStrDup(text);
}

// Queues an item and, outside a group, makes its request at once.
void Queue(RValue& result, AsyncSaveLoadItem* item, bool save) {
    NetBufferAsyncState& group = g_Net.bufferAsync;
    AsyncSaveLoadItem*& chain = save ? group.pendingSaves : group.pendingLoads;
    item->next = chain;
    chain = item;
    // Inside a group the result stays at the -1 the caller set, since the id exists only once the
    // group ends.
    if (group.groupName) return;
    Result_Real(result, BufferAsync_CreateRequest(save, chain, "default"));
}

// The arguments a save or load request shares (buffer, file name, offset, size).
struct RequestArgs {
    int32_t index;
    const char* fileName;
    int32_t offset, size;
    IBuffer* buffer;
};

// Reads a request's arguments; false once reported (a group mixing saves and loads, no such buffer).
bool ReadRequest(int32_t argc, RValue* args, bool save, RequestArgs* out) {
    // This can be met only while a group is open, because outside one Queue empties the list again
    // at once.
    if (save ? g_Net.bufferAsync.pendingLoads : g_Net.bufferAsync.pendingSaves) {
        KXError("%s", kMixingMessage);
        return false;
    }
    out->index = Arg_Int32(argc, args, 0);
    out->fileName = Arg_StringOrNull(argc, args, 1);
    out->offset = Arg_Int32(argc, args, 2);
    out->size = Arg_Int32(argc, args, 3);
    out->buffer = Buffer_Get(out->index);
    if (!out->buffer) {
        Code_RuntimeError("Illegal Buffer Index", false);
        return false;
    }
    return true;
}

}  // namespace

CL_BUILTIN(F_BufferSaveAsync) {
    Result_Real(result, -1.0);
    RequestArgs r;
    if (!ReadRequest(argc, args, true, &r)) return;
    // The bytes are copied now, so the region must lie in the buffer.
    if (r.offset < 0 || r.size < 0 || static_cast<int64_t>(r.offset) + r.size > r.buffer->size) {
        // For a 16-byte buffer, offset 12 with size 4 ends at 16 and passes, while size 5 ends at
        // 17 and lands here. The sum is made in 64 bits, as offset 2147483647 plus size 1 would
        // overflow 32.
        Code_RuntimeError("buffer_save_async: region outside the buffer", false);
        return;
    }
    if (!r.fileName) return;
    auto* item = new AsyncSaveLoadItem;
    item->fileName = KXStrDup(r.fileName);
    item->size = r.size;
    item->offset = r.offset;
    // A size of 0 leaves data null, which SaveItem handles by writing zero bytes.
    if (r.size > 0) {
        item->data = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(r.size)));
        memcpy(item->data, r.buffer->data + r.offset, static_cast<size_t>(r.size));
    }
    Queue(result, item, true);
}

CL_BUILTIN(F_BufferLoadAsync) {
    Result_Real(result, -1.0);
    RequestArgs r;
    if (!ReadRequest(argc, args, false, &r)) return;
    if (!r.fileName) return;
    auto* item = new AsyncSaveLoadItem;
    item->bufferIndex = r.index;
    // The slot number alone could later name a different buffer, so the tag is kept for LoadItem
    // to compare.
    item->bufferTag = r.buffer->registryTag;
    item->fileName = KXStrDup(r.fileName);
    item->size = r.size;
    item->offset = r.offset;
    Queue(result, item, false);
}

CL_BUILTIN(F_BufferAsyncGroupBegin) {
    NetBufferAsyncState& group = g_Net.bufferAsync;
    if (group.groupName) {
        KXError("only one buffer group at a time");
        return;
    }
    const char* name = Arg_StringOrNull(argc, args, 0);
    if (!name) return;
    // The name becomes the folder part of each item's path, as in name/file, so a slash would add
    // another level.
    if (strpbrk(name, " \t\r\n\\/")) {
        KXError("Group name should not contain whitespace or slash characters.");
        return;
    }
    group.groupName = KXStrDup(name);
}

CL_BUILTIN(F_BufferAsyncGroupEnd) {
    Result_Real(result, -1.0);
    NetBufferAsyncState& group = g_Net.bufferAsync;
    if (!group.groupName) {
        KXError("no matching buffer_group_begin");
        return;
    }
    // At most one list holds items, since ReadRequest refuses to mix them, so the order of these
    // two tests does not matter.
    if (group.pendingLoads) {
        Result_Real(result, BufferAsync_CreateRequest(false, group.pendingLoads, group.groupName));
    } else if (group.pendingSaves) {
        Result_Real(result, BufferAsync_CreateRequest(true, group.pendingSaves, group.groupName));
    } else {
        // An empty group is closed too; otherwise the next group begin would be refused.
        CL_FREE(group.groupName);
        group.groupName = nullptr;
        KXError("no content in group to save");
        return;
    }
    CL_FREE(group.groupName);
    group.groupName = nullptr;
}

CL_BUILTIN(F_BufferAsyncGroupOption) {
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_STRING) return;
    const char* option = RValue_GetCString(Arg_Value(argc, args, 0));
    if (!option) return;
    const bool isText = RValue_Kind(Arg_Value(argc, args, 1)) == VALUE_STRING;
    const char* text = isText ? RValue_GetCString(Arg_Value(argc, args, 1)) : nullptr;
    // A text value counts as 0 for the numeric options, so "showdialog" given the string "1" turns
    // the flag off.
    const double number = isText ? 0.0 : Arg_Real(argc, args, 1);
    // Options are stored whether or not a group is open, and ending a group leaves them in place;
    // BufferAsync_Reset clears them.
    NetBufferAsyncState& group = g_Net.bufferAsync;
    if (strcmp(option, "subtitle") == 0) {
        ReplaceText(group.subtitle, text);
        Result_Real(result, 1.0);
    } else if (strcmp(option, "slottitle") == 0) {
        ReplaceText(group.slotTitle, text);
        Result_Real(result, 1.0);
    } else if (strcmp(option, "showdialog") == 0) {
        group.showDialog = number > 0;
        Result_Real(result, 1.0);
    } else if (strcmp(option, "temprloc") == 0) {
        // A script may not make a folder of its choice writable: writes stay in the save area.
    } else if (strcmp(option, "savepadindex") == 0) {
        group.savePadIndex = Crt_DoubleToInt32(number);
    } else if (strcmp(option, "saveslotsize") == 0) {
        group.saveSlotSize = Crt_DoubleToInt32(number);
    } else {
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    }
}

namespace {

constexpr BuiltinEntry kBufferAsync[] = {
    {"buffer_save_async", F_BufferSaveAsync, 4, 0},
    {"buffer_load_async", F_BufferLoadAsync, 4, 0},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1, 0},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2, 0},
};

}  // namespace

std::span<const BuiltinRun> Net_BuiltinRuns() {
    // Static because the returned span only points at the array, which must outlive the call.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kBuffers, 12, kBufferAsync),
        Builtin_Run(BuiltinFamily::kFile, 65, Http_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kNetworking, 0, Network_BuiltinRows()),
    };
    return runs;
}
