// The routines of the "File.." family that live in the data layer: numbered binary and text files,
// the single-file text interface, the file system, ini files, JSON and zip.
//
// Wherever a name may be in both, the save area is read first, then the game folder (file handles, file_exists,
// file_copy, the find listing, ini files, zip archives): a file the game wrote shadows the one it shipped.
// Every name a script gives goes through the sandbox, the single-file text built-ins included; deletion,
// renaming and listing work by folder handle and never follow links. Script files are held in memory from open
// to close and written whole at close; files and the ini still open at shut-down are written then.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_FileBinOpen);
CL_BUILTIN(F_FileBinRewrite);
CL_BUILTIN(F_FileBinClose);
CL_BUILTIN(F_FileBinPosition);
CL_BUILTIN(F_FileBinSize);
CL_BUILTIN(F_FileBinSeek);
CL_BUILTIN(F_FileBinReadByte);
CL_BUILTIN(F_FileBinWriteByte);
CL_BUILTIN(F_FileTextOpenFromString);
CL_BUILTIN(F_FileTextOpenRead);
CL_BUILTIN(F_FileTextOpenWrite);
CL_BUILTIN(F_FileTextOpenAppend);
CL_BUILTIN(F_FileTextClose);
CL_BUILTIN(F_FileTextReadString);
CL_BUILTIN(F_FileTextReadReal);
CL_BUILTIN(F_FileTextReadln);
CL_BUILTIN(F_FileTextEof);
CL_BUILTIN(F_FileTextEoln);
CL_BUILTIN(F_FileTextWriteString);
CL_BUILTIN(F_FileTextWriteReal);
CL_BUILTIN(F_FileTextWriteln);
CL_BUILTIN(F_FileOpenRead);
CL_BUILTIN(F_FileOpenWrite);
CL_BUILTIN(F_FileOpenAppend);
CL_BUILTIN(F_FileClose);
CL_BUILTIN(F_FileReadString);
CL_BUILTIN(F_FileReadReal);
CL_BUILTIN(F_FileReadln);
CL_BUILTIN(F_FileEof);
CL_BUILTIN(F_FileWriteString);
CL_BUILTIN(F_FileWriteReal);
CL_BUILTIN(F_FileWriteln);
CL_BUILTIN(F_FileExists);
CL_BUILTIN(F_FileDelete);
CL_BUILTIN(F_FileRename);
CL_BUILTIN(F_FileCopy);
CL_BUILTIN(F_DirectoryExists);
CL_BUILTIN(F_DirectoryCreate);
CL_BUILTIN(F_DirectoryDestroy);
CL_BUILTIN(F_FileFindFirst);
CL_BUILTIN(F_FileFindNext);
CL_BUILTIN(F_FileFindClose);
CL_BUILTIN(F_FileAttributes);
CL_BUILTIN(F_FilenameName);
CL_BUILTIN(F_FilenamePath);
CL_BUILTIN(F_FilenameDir);
CL_BUILTIN(F_FilenameDrive);
CL_BUILTIN(F_FilenameExt);
CL_BUILTIN(F_FilenameChangeExt);
CL_BUILTIN(F_ExecuteProgram);
CL_BUILTIN(F_ExecuteShell);
CL_BUILTIN(F_EnvironmentGetVariable);
CL_BUILTIN(F_IniOpenFromString);
CL_BUILTIN(F_IniOpen);
CL_BUILTIN(F_IniClose);
CL_BUILTIN(F_IniReadString);
CL_BUILTIN(F_IniReadReal);
CL_BUILTIN(F_IniWriteString);
CL_BUILTIN(F_IniWriteReal);
CL_BUILTIN(F_IniKeyExists);
CL_BUILTIN(F_IniSectionExists);
CL_BUILTIN(F_IniKeyDelete);
CL_BUILTIN(F_IniSectionDelete);
CL_BUILTIN(F_JsonEncode);
CL_BUILTIN(F_JsonDecode);
CL_BUILTIN(F_ZipUnzip);
