// File-system built-ins: existence, deletion, renaming and copying in the save area, folder listing,
// folders, file names, other programs and the environment. Every name goes through the file sandbox.
#include <cstring>
#include <string>

#include "data/builtins_file.h"
#include "data/data_state.h"
#include "data/file_slots.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "port/process.h"
#include "port/shell_open.h"
#include "script/runtime_error.h"
#include "script/value.h"

namespace {

// Answers questions about files and folders from the save area first and the game folder second,
// while deleting, renaming and folder changes act on the save area alone. F_FileFindFirst builds a
// whole listing, through AddFound, in the find list of g_Data.files; F_FileFindNext then only
// moves its cursor, until ClearFind releases the list. The filename routines work on the text,
// except that F_FilenamePath and F_FilenameDir look a bare name up on disk.
constexpr int kAttributeMask = 0x37;
constexpr int kAttributeFolder = 16;

std::string Resolved(const char* name, bool saveArea) {
    char path[kLoadSavePathSize];
    if (saveArea) LoadSave_ResolveWritePath(path, sizeof path, name);
    else LoadSave_ResolveReadPath(path, sizeof path, name);
    return path;
}

// Takes over a block from the Path_ routines: the text is copied, the block freed, and null
// becomes an empty string.
std::string Owned(char* text) {
    std::string out = text ? text : "";
    CL_FREE(text);
    return out;
}

// Folder entries only when attr asks for folders; other entries when attr asks for nothing but
// folders, or shares a bit with them.
bool MatchAttributes(int bits, int32_t attr) {
    if (bits & kAttributeFolder) return (attr & kAttributeFolder) != 0;
    // With attr 18 the part besides 16 is 2, so a file with bits 34 is listed and one with bits 32
    // is not. With attr 0 or 16 every non-folder entry passes.
    return (attr & ~kAttributeFolder) == 0 || (bits & kAttributeMask & attr) != 0;
}

struct FindContext {
    int32_t attr;
};

// Callback for both listings; context must point to a FindContext. A name already in the list is
// skipped, so a file present in both areas is given once. The comparison is case-sensitive.
void AddFound(const char* name, int attributes, void* context) {
    if (!strcmp(name, ".") || !strcmp(name, "..")) return;
    if (!MatchAttributes(attributes, static_cast<FindContext*>(context)->attr)) return;
    FileFindList& find = g_Data.files.find;
    for (int32_t i = 0; i < find.count; i++)
        if (!strcmp(find.names[i], name)) return;
    find.names = static_cast<char**>(CL_REALLOC(find.names, sizeof(char*) * static_cast<size_t>(find.count + 1)));
    find.names[find.count++] = KXStrDup(name);
}

void ClearFind() {
    FileFindList& find = g_Data.files.find;
    for (int32_t i = 0; i < find.count; i++) CL_FREE(find.names[i]);
    CL_FREE(find.names);
    find = FileFindList{};
}

// The folder part of a name; for a bare name, the folder of the file it resolves to (save area first).
std::string FolderPart(const char* name) {
    // A name with a folder part is answered from its text alone, whether or not the file exists. A
    // bare name found nowhere gives an empty string.
    std::string folder = Owned(Path_GetDirectory(name));
    if (!folder.empty()) return folder;
    std::string path;
    if (LoadSave_SaveFileExists(name)) path = Resolved(name, true);
    else if (LoadSave_FileExists(name)) path = Resolved(name, false);
    return path.empty() ? std::string() : Owned(Path_GetDirectory(path.c_str()));
}

// A file-name argument that must be text: anything else is a fatal error naming the routine.
const char* NameOrFatal(int32_t argc, RValue* args, const char* message) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_STRING || !RValue_GetCString(Arg_Value(argc, args, 0))) {
        Code_RuntimeError(message, true);
        return nullptr;
    }
    return RValue_GetCString(Arg_Value(argc, args, 0));
}

}  // namespace

CL_BUILTIN(F_FileExists) {
    const char* name = Arg_String(argc, args, 0);
    Result_Real(result, name[0] && (LoadSave_SaveFileExists(name) || LoadSave_FileExists(name)) ? 1 : 0);
}

// A name that exists only in the game folder gives 0. After a save copy is deleted, F_FileExists
// still answers 1 if the game folder has a file of that name.
CL_BUILTIN(F_FileDelete) {
    const char* name = Arg_String(argc, args, 0);
    Result_Real(result, name[0] && LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

CL_BUILTIN(F_FileRename) {
    const char* from = Arg_String(argc, args, 0);
    const char* to = Arg_String(argc, args, 1);
    Result_Real(result, from[0] && to[0] && LoadSave_SaveFileExists(from) && LoadSave_RenameSaveFile(from, to) ? 1 : 0);
}

// Answers 0 for success and -1 for failure, unlike F_FileDelete and F_FileRename, which answer 1
// and 0.
CL_BUILTIN(F_FileCopy) {
    Result_Real(result, -1);
    const char* from = Arg_String(argc, args, 0);
    const char* to = Arg_String(argc, args, 1);
    // The destination's folders are made first, whether or not the source can be read.
    if (to[0]) LoadSave_MakeParentFolders(to);
    int size = 0;
    void* block = from[0] ? LoadSave_ReadFileFromSave(from, &size) : nullptr;
    if (!block && from[0]) block = LoadSave_ReadFileFromBundle(from, &size);
    if (!block) {
        DebugConsole->Output("Unable to open source file %s\n", from);
        return;
    }
    const bool written = to[0] && LoadSave_WriteWholeFile(to, block, size);
    // Freed before the outcome is tested so that both ways out release it.
    CL_FREE(block);
    if (!written) {
        DebugConsole->Output("Unable to open destination file %s\n", to);
        return;
    }
    Result_Real(result, 0);
}

CL_BUILTIN(F_FileAttributes) {
    const char* name = Arg_String(argc, args, 0);
    // A negative value means no answer from that area, and only then is the game folder asked. A
    // name found in neither gives 0, the same as an entry with none of the masked bits.
    int bits = name[0] ? LoadSave_Attributes(name, true) : -1;
    if (bits < 0 && name[0]) bits = LoadSave_Attributes(name, false);
    Result_Real(result, bits < 0 ? 0 : (bits & kAttributeMask));
}

CL_BUILTIN(F_FileFindFirst) {
    Result_String(result, "");
    const char* mask = Arg_String(argc, args, 0);
    FindContext context{Crt_DoubleToInt32(Arg_Real(argc, args, 1))};
    // Comes before the mask test, so an empty mask also ends the earlier listing.
    ClearFind();
    if (!mask[0]) return;
    LoadSave_ListMatching(mask, true, AddFound, &context);
    LoadSave_ListMatching(mask, false, AddFound, &context);
    FileFindList& find = g_Data.files.find;
    if (find.count > 0) {
        find.active = 1;
        Result_String(result, find.names[0]);
    }
}

CL_BUILTIN(F_FileFindNext) {
    Result_String(result, "");
    FileFindList& find = g_Data.files.find;
    if (!find.active) return;
    // The cursor stands on the name last returned, so it moves before reading: of three names
    // F_FileFindFirst gives index 0, and this gives 1, 2 and then empty strings, as the cursor
    // stops at count.
    if (find.cursor < find.count) find.cursor++;
    if (find.cursor < find.count) Result_String(result, find.names[find.cursor]);
}

CL_BUILTIN(F_FileFindClose) { ClearFind(); }

CL_BUILTIN(F_DirectoryExists) {
    const char* name = Arg_String(argc, args, 0);
    Result_Real(result, name[0] && (LoadSave_FolderExists(name, true) || LoadSave_FolderExists(name, false)) ? 1 : 0);
}

CL_BUILTIN(F_DirectoryCreate) {
    const char* name = Arg_String(argc, args, 0);
    std::string path = name[0] ? Resolved(name, true) : std::string();
    Result_Real(result, !path.empty() && Directory_CreateRecursive(path.c_str()) ? 1 : 0);
}

// Sets no result. The empty-path test keeps a refused name from reaching the recursive delete.
CL_BUILTIN(F_DirectoryDestroy) {
    const char* name = Arg_String(argc, args, 0);
    if (!name[0]) return;
    std::string path = Resolved(name, true);
    if (!path.empty()) Directory_DeleteRecursive(path.c_str());
}

CL_BUILTIN(F_FilenameName) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    Result_String(result, name ? Owned(Path_GetName(name)).c_str() : "");
}

CL_BUILTIN(F_FilenamePath) {
    const char* name = NameOrFatal(argc, args, "null string passed to filename_path");
    if (!name) return;
    std::string folder = FolderPart(name);
    if (!folder.empty()) folder += '\\';
    Result_String(result, folder.c_str());
}

CL_BUILTIN(F_FilenameDir) {
    const char* name = NameOrFatal(argc, args, "null string passed to filename_dir");
    if (!name) return;
    std::string folder = FolderPart(name);
    // The size test keeps a lone separator, which would otherwise become an empty string.
    if (folder.size() >= 2 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    Result_String(result, folder.c_str());
}

CL_BUILTIN(F_FilenameDrive) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    Result_String(result, name ? Owned(Path_GetDrive(name)).c_str() : "");
}

CL_BUILTIN(F_FilenameExt) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    Result_String(result, name ? Owned(Path_GetExtension(name)).c_str() : "");
}

// The last dot starts the extension: "a.b.txt" with ".png" gives "a.b.png". A name without a dot
// gets one when ext lacks it, so "save" becomes "save.dat" with "dat" and ".dat" alike.
CL_BUILTIN(F_FilenameChangeExt) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    const char* ext = Arg_String(argc, args, 1);
    if (!name) {
        Result_String(result, "");
        return;
    }
    std::string text = name;
    size_t dot = text.rfind('.');
    if (dot != std::string::npos) text = text.substr(0, dot) + ext;
    else if (!ext[0] || ext[0] == '.') text += ext;
    else text = text + "." + ext;
    Result_String(result, text.c_str());
}

CL_BUILTIN(F_ExecuteProgram) {
    const char* program = Arg_String(argc, args, 0);
    const char* arguments = Arg_String(argc, args, 1);
    const bool wait = Arg_Real(argc, args, 2) > 0.5;
    if (!Process_Execute(program, arguments, nullptr, wait)) {
        DebugConsole->Output("Cannot execute %s\n", program);
        Result_Real(result, -1);
    }
}

CL_BUILTIN(F_ExecuteShell) {
    const char* program = Arg_StringOrNull(argc, args, 0);
    if (!program) return;
    if (!Shell_Execute(program, Arg_String(argc, args, 1), nullptr)) {
        DebugConsole->Output("Cannot execute %s\n", program);
        Result_Real(result, -1);
    }
}

CL_BUILTIN(F_EnvironmentGetVariable) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    char* value = name ? Environment_GetVariable(name) : nullptr;
    // The result takes over the block from Environment_GetVariable, so it is not freed here.
    if (value) Result_OwnedText(result, value);
    else Result_String(result, "");
}
