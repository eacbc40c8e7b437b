#include "engine/library/file_dialogs.h"

#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"

namespace {

struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find(separator, start);
        parts.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) return parts;
        start = cut + 1;
    }
}

std::vector<FilterEntry> ParseFilter(const char* filter) {
    std::vector<FilterEntry> entries;
    if (!filter || !*filter) return entries;
    const std::vector<std::string> parts = Split(filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry{parts[i], {}};
        for (const std::string& pattern : Split(parts[i + 1], ';'))
            if (!pattern.empty()) entry.patterns.push_back(pattern);
        if (!entry.patterns.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

std::string StartPath(const char* name, const char* folder) {
    std::string start = folder ? folder : "";
    if (!start.empty() && start.back() != '/' && start.back() != '\\') start += '/';
    if (name) start += name;
    return start;
}

std::string Joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) text += (text.empty() ? "" : " ") + pattern;
    return text;
}

std::vector<std::string> ZenityCommand(bool save, const std::vector<FilterEntry>& filters,
                                       const std::string& start, const char* caption) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (save) argv.push_back("--save");
    if (caption && *caption) argv.push_back(std::string("--title=") + caption);
    if (!start.empty()) argv.push_back("--filename=" + start);
    for (const FilterEntry& f : filters) argv.push_back("--file-filter=" + f.description + " | " + Joined(f.patterns));
    return argv;
}

std::vector<std::string> KdialogCommand(bool save, const std::vector<FilterEntry>& filters,
                                        const std::string& start, const char* caption) {
    std::vector<std::string> argv = {"kdialog", save ? "--getsavefilename" : "--getopenfilename",
                                     start.empty() ? "." : start};
    std::string filterText;
    for (const FilterEntry& f : filters)
        filterText += (filterText.empty() ? "" : "\n") + Joined(f.patterns) + "|" + f.description;
    if (!filterText.empty()) argv.push_back(filterText);
    if (caption && *caption) {
        argv.push_back("--title");
        argv.push_back(caption);
    }
    return argv;
}

// Runs one helper. True when it ran and answered (chosen holds the path, or nothing for a cancel);
// false when it could not be run or failed, so that the next helper may be tried.
bool RunHelper(const std::vector<std::string>& argv, std::optional<std::string>* chosen) {
    std::string output;
    int status = -1;
    if (!Platform_SpawnAndCapture(argv, &output, &status)) return false;
    if (status == 1) { // the user cancelled
        chosen->reset();
        return true;
    }
    if (status != 0) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) chosen->reset();
    else *chosen = output;
    return true;
}

std::optional<std::string> RunDialog(bool save, const char* filter, const char* name, const char* folder,
                                     const char* caption) {
    if (g_Settings.headless || !Platform_DisplayNamed()) return std::nullopt;
    const std::vector<FilterEntry> filters = ParseFilter(filter);
    const std::string start = StartPath(name, folder);
    std::optional<std::string> chosen;
    if (RunHelper(ZenityCommand(save, filters, start, caption), &chosen)) return chosen;
    if (RunHelper(KdialogCommand(save, filters, start, caption), &chosen)) return chosen;
    DebugConsole->Output("%s: no file dialog is available (zenity or kdialog is needed)\n",
                         save ? "get_save_filename" : "get_open_filename");
    return std::nullopt;
}

} // namespace

std::optional<std::string> File_GetOpenFilename(const char* filter, const char* name, const char* folder,
                                                const char* caption) {
    return RunDialog(false, filter, name, folder, caption);
}

std::optional<std::string> File_GetSaveFilename(const char* filter, const char* name, const char* folder,
                                                const char* caption) {
    return RunDialog(true, filter, name, folder, caption);
}
