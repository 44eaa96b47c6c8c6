// The "File.." built-in family: files, folders, ini files, JSON, zip, the command line and the environment.
#pragma once

// Forgets the file slots and registers the family's built-ins in their fixed order.
void Function_File_Init();
