// libFuzzer options a fuzz program chooses for itself, whoever starts it (the campaign script, ctest, a
// developer by hand): called from LLVMFuzzerInitialize, which libFuzzer runs before it reads its
// options, it puts them right after the program's name, so that an option given on the command line
// (read later) still wins.
#pragma once

#include <initializer_list>
#include <vector>

namespace fuzzflags {

inline void PutFirst(int* argc, char*** argv, std::initializer_list<const char*> flags) {
    if (!argc || !argv || *argc < 1) return;
    static std::vector<char*> args; // libFuzzer keeps using the array after the call
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flags.size(), nullptr);
    int i = 1;
    for (const char* flag : flags) args[i++] = const_cast<char*>(flag);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

} // namespace fuzzflags
