// The machine id: the first line of /etc/machine-id (the id systemd gives the installation), or the
// text "NOT SUPPORTED" when it cannot be read or is empty. Read afresh at every call; any thread.
//
// The id itself must not leave the machine (machine-id(5)): what a game is given, and what binds its
// files to the machine, is the id for that game, a keyed hash of it that tells no one the id nor
// links one game's answer to another's.
#pragma once

#include <string>

std::string OS_GetMachineId();

// The machine id for a game: OS_KeyedMachineId of this machine's id, or "NOT SUPPORTED" when the
// machine id cannot be read.
std::string OS_GetMachineIdFor(const std::string& gameName);
// HMAC-SHA1 of the machine id under the key "dorevu:" followed by the game name, its first 16 bytes
// as 32 lower-case hexadecimal digits (the machine id's own form).
std::string OS_KeyedMachineId(const std::string& machineId, const std::string& gameName);
