// The machine id: the first line of /etc/machine-id (the id systemd gives the installation), or the
// text "NOT SUPPORTED" when it cannot be read or is empty. Read afresh at every call; any thread.
#pragma once

#include <string>

std::string OS_GetMachineId();
