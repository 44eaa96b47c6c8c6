// Maps kept in files bound to the machine they were written on: an 80-character header made from the
// machine id, then the map's JSON text (with its terminating NUL) in base64.
//
// Secure map files are read from the save area only.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kSecureMapHeaderSize = 80;

// The machine id: /etc/machine-id, else /var/lib/dbus/machine-id (first line, blanks trimmed), else
// "NOT SUPPORTED".
std::string SecureMap_MachineId();
// The 80 lower-case hexadecimal characters of the header for that machine id.
std::string DsMap_MachineHeader(const std::string& machineId);

// Writes the map (an id that names none writes "{ }") to the save area; false when the name is refused.
bool DsMap_SecureSave(int32_t id, const char* name, const std::string& machineId, bool* unmarked = nullptr);
// A new map read from the save area, or -1 for a missing, short, foreign or damaged file.
int32_t DsMap_SecureLoad(const char* name, const std::string& machineId);
