// The data layer's runs, each at its place within its family.
#include "data/builtins_runs.h"

#include "data/builtins_buffer.h"
#include "data/builtins_file.h"
#include "data/ds_builtins.h"
#include "data/file_slots.h"

namespace {

// These tables pair the name a script calls with the routine that serves it, and Data_BuiltinRuns
// gathers them, together with the ds rows, into a list of runs. A run names its family and the
// position its first row takes there, so a row's place in its table fixes its place in the family:
// adding or moving one shifts the rows after it. The third field is the argument count, as the 3
// of ini_read_string matches the arguments 0 to 2 that its routine reads.
constexpr BuiltinEntry kFiles[] = {
    {"file_bin_open", F_FileBinOpen, 2, 0},
    {"file_bin_rewrite", F_FileBinRewrite, 1, 0},
    {"file_bin_close", F_FileBinClose, 1, 0},
    {"file_bin_position", F_FileBinPosition, 1, 0},
    {"file_bin_size", F_FileBinSize, 1, 0},
    {"file_bin_seek", F_FileBinSeek, 2, 0},
    {"file_bin_read_byte", F_FileBinReadByte, 1, 0},
    {"file_bin_write_byte", F_FileBinWriteByte, 2, 0},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1, 0},
    {"file_text_open_read", F_FileTextOpenRead, 1, 0},
    {"file_text_open_write", F_FileTextOpenWrite, 1, 0},
    {"file_text_open_append", F_FileTextOpenAppend, 1, 0},
    {"file_text_close", F_FileTextClose, 1, 0},
    {"file_text_read_string", F_FileTextReadString, 1, 0},
    {"file_text_read_real", F_FileTextReadReal, 1, 0},
    {"file_text_readln", F_FileTextReadln, 1, 0},
    {"file_text_eof", F_FileTextEof, 1, 0},
    {"file_text_eoln", F_FileTextEoln, 1, 0},
    {"file_text_write_string", F_FileTextWriteString, 2, 0},
    {"file_text_write_real", F_FileTextWriteReal, 2, 0},
    {"file_text_writeln", F_FileTextWriteln, 1, 0},
    {"file_open_read", F_FileOpenRead, 1, 0},
    {"file_open_write", F_FileOpenWrite, 1, 0},
    {"file_open_append", F_FileOpenAppend, 1, 0},
    {"file_close", F_FileClose, 0, 0},
    {"file_read_string", F_FileReadString, 0, 0},
    {"file_read_real", F_FileReadReal, 0, 0},
    {"file_readln", F_FileReadln, 0, 0},
    {"file_eof", F_FileEof, 0, 0},
    {"file_write_string", F_FileWriteString, 1, 0},
    {"file_write_real", F_FileWriteReal, 1, 0},
    {"file_writeln", F_FileWriteln, 0, 0},
    {"file_exists", F_FileExists, 1, 0},
    {"file_delete", F_FileDelete, 1, 0},
    {"file_rename", F_FileRename, 2, 0},
    {"file_copy", F_FileCopy, 2, 0},
    {"directory_exists", F_DirectoryExists, 1, 0},
    {"directory_create", F_DirectoryCreate, 1, 0},
    {"directory_destroy", F_DirectoryDestroy, 1, 0},
    {"file_find_first", F_FileFindFirst, 2, 0},
    {"file_find_next", F_FileFindNext, 0, 0},
    {"file_find_close", F_FileFindClose, 0, 0},
    {"file_attributes", F_FileAttributes, 2, 0},
    {"filename_name", F_FilenameName, 1, 0},
    {"filename_path", F_FilenamePath, 1, 0},
    {"filename_dir", F_FilenameDir, 1, 0},
    {"filename_drive", F_FilenameDrive, 1, 0},
    {"filename_ext", F_FilenameExt, 1, 0},
    {"filename_change_ext", F_FilenameChangeExt, 2, 0},
    {"execute_program", F_ExecuteProgram, 3, 0},
    {"execute_shell", F_ExecuteShell, 2, 0},
};

// Twelve rows from position 53, so they end at 64. The 51 rows of kFiles end at 50, which leaves
// positions 51 and 52 unfilled by this list, and the JSON rows resume at 69.
constexpr BuiltinEntry kEnvironmentToIni[] = {
    {"environment_get_variable", F_EnvironmentGetVariable, 1, 0},
    {"ini_open_from_string", F_IniOpenFromString, 1, 0},
    {"ini_open", F_IniOpen, 1, 0},
    {"ini_close", F_IniClose, 0, 0},
    {"ini_read_string", F_IniReadString, 3, 0},
    {"ini_read_real", F_IniReadReal, 3, 0},
    {"ini_write_string", F_IniWriteString, 3, 0},
    {"ini_write_real", F_IniWriteReal, 3, 0},
    {"ini_key_exists", F_IniKeyExists, 2, 0},
    {"ini_section_exists", F_IniSectionExists, 1, 0},
    {"ini_key_delete", F_IniKeyDelete, 2, 0},
    {"ini_section_delete", F_IniSectionDelete, 1, 0},
};

// After the HTTP rows, which the network layer registers.
constexpr BuiltinEntry kJsonToZip[] = {
    {"json_encode", F_JsonEncode, 1, 0},
    {"json_decode", F_JsonDecode, 1, 0},
    {"zip_unzip", F_ZipUnzip, 2, 0},
};

// Twelve rows at positions 0 to 11 of the buffer family. Positions 12 to 16 are left open before
// kBufferCopyToEnd, so a row appended here would take position 12, not follow the last buffer row.
constexpr BuiltinEntry kBufferCore[] = {
    {"buffer_create", F_BufferCreate, 3, 0},
    {"buffer_delete", F_BufferDelete, 1, 0},
    {"buffer_write", F_BufferWrite, 3, 0},
    {"buffer_read", F_BufferRead, 2, 0},
    {"buffer_poke", F_BufferPoke, 4, 0},
    {"buffer_peek", F_BufferPeek, 3, 0},
    {"buffer_seek", F_BufferSeek, 3, 0},
    {"buffer_save", F_BufferSave, 2, 0},
    {"buffer_save_ext", F_BufferSaveExt, 4, 0},
    {"buffer_load", F_BufferLoad, 1, 0},
    {"buffer_load_ext", F_BufferLoadExt, 3, 0},
    {"buffer_load_partial", F_BufferLoadPartial, 5, 0},
};

// These rows start at 17 and end at 28, in the same order as listed.
constexpr BuiltinEntry kBufferCopyToEnd[] = {
    {"buffer_copy", F_BufferCopy, 5, 0},
    {"buffer_fill", F_BufferFill, 5, 0},
    {"buffer_get_size", F_BufferGetSize, 1, 0},
    {"buffer_tell", F_BufferTell, 1, 0},
    {"buffer_resize", F_BufferResize, 2, 0},
    {"buffer_md5", F_BufferMD5, 3, 0},
    {"buffer_sha1", F_BufferSHA1, 3, 0},
    {"buffer_base64_encode", F_BufferBase64Encode, 3, 0},
    {"buffer_base64_decode", F_BufferBase64Decode, 1, 0},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, 0},
    {"buffer_sizeof", F_BufferSizeof, 1, 0},
    {"buffer_get_address", F_BufferGetAddress, 1, 0},
};

// The file rows start with every file slot closed.
void CloseFileSlots() {
    // Binary and text files have separate slot sets, so both must be reset.
    File_ResetBinarySlots();
    File_ResetTextSlots();
}

}  // namespace

// The start positions are written by hand and must be kept in step with the table lengths: a run's
// start plus its row count may not pass the start of the next run in the same family. Only the
// first file run carries CloseFileSlots, so the two later file runs do not ask for the slots to be
// closed again.
std::span<const BuiltinRun> Data_BuiltinRuns() {
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kFile, 0, kFiles, nullptr, CloseFileSlots),
        Builtin_Run(BuiltinFamily::kFile, 53, kEnvironmentToIni),
        Builtin_Run(BuiltinFamily::kFile, 69, kJsonToZip),
        Builtin_Run(BuiltinFamily::kDataStructures, 0, DataStructure_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kBuffers, 0, kBufferCore),
        Builtin_Run(BuiltinFamily::kBuffers, 17, kBufferCopyToEnd),
    };
    // The span only points at the array, which is static so that it outlives the call.
    return runs;
}
