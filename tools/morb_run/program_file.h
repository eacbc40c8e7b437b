// Reading a program file for the runner: the file's lines as the code editor holds them, or a clear
// reason why the file cannot be a program.
//
// Refused: a name that cannot be opened or read, a directory or other non-regular file, an empty file,
// a file larger than kMaxProgramBytes, a binary file (a zero byte, or bytes that are not UTF-8) and a
// file with a line longer than kMaxLineBytes. Lines end at "\n"; a "\r" before it is dropped.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "game/lang/program_text.h"

namespace morbrun {

using lang::kMaxLineBytes;
using lang::kMaxProgramBytes;

// True with the lines; false with the reason (a sentence naming the file).
bool ReadProgramFile(const std::string& path, std::vector<std::string>* lines, std::string* error);

} // namespace morbrun
