/*
 * Shows open and save dialogs by running an external helper program, zenity first and kdialog when
 * that one fails. RunDialog parses the script's filter text and builds the start path, RunHelpers
 * turns them into each helper's own command line, and RunHelper reads the chosen path from the
 * output. A save may go round several times, because adding the default extension can lead to a
 * file that exists and that the user does not want replaced. No value comes back for a cancel or
 * when no dialog can be shown.
 */
#include "engine/library/file_dialogs.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/library/input_query.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"

namespace {

// ParseFilter keeps only entries with at least one pattern.
struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;
};

// Empty parts are kept, so "a;;b" gives three parts and an empty text gives one. ParseFilter
// relies on this to keep descriptions and patterns paired.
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
    // Parts are taken in pairs, description then patterns; a last description without patterns is
    // dropped. "Text|*.txt;*.md" gives one entry with two patterns.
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
    // An empty folder gets no slash, or a bare name would turn into a path at the file system
    // root.
    if (!start.empty() && start.back() != '/' && start.back() != '\\') start += '/';
    if (name) start += name;
    return start;
}

std::string Joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const std::string& pattern : patterns) text += (text.empty() ? "" : " ") + pattern;
    return text;
}

// Each option and its value form one argument joined by '=', so a caption that starts with '-' is
// still read as a value. A filter becomes "Text | *.txt *.md".
std::vector<std::string> ZenityCommand(bool save, const std::vector<FilterEntry>& filters,
                                       const std::string& start, const char* caption) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (save) {
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
    }
    if (caption && *caption) argv.push_back(std::string("--title=") + caption);
    if (!start.empty()) argv.push_back("--filename=" + start);
    for (const FilterEntry& f : filters) argv.push_back("--file-filter=" + f.description + " | " + Joined(f.patterns));
    return argv;
}

// kdialog's save dialog asks before replacing a file of its own accord. The start folder and the
// filter come after "--", so that a text starting with '-' is never read as an option.
std::vector<std::string> KdialogCommand(bool save, const std::vector<FilterEntry>& filters,
                                        const std::string& start, const char* caption) {
    std::vector<std::string> argv = {"kdialog"};
    if (caption && *caption) {
        argv.push_back("--title");
        argv.push_back(caption);
    }
    argv.push_back(save ? "--getsavefilename" : "--getopenfilename");
    argv.push_back("--");
    // The start folder is given by position, so "." holds its place; otherwise the filter would be
    // read as the start folder.
    argv.push_back(start.empty() ? "." : start);
    std::string filterText;
    // The order is the reverse of zenity's, patterns before description, with one entry per line:
    // "*.txt *.md|Text".
    for (const FilterEntry& f : filters)
        filterText += (filterText.empty() ? "" : "\n") + Joined(f.patterns) + "|" + f.description;
    if (!filterText.empty()) argv.push_back(filterText);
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

std::optional<std::string> RunHelpers(bool save, const std::vector<FilterEntry>& filters, const std::string& start,
                                      const char* caption) {
    std::optional<std::string> chosen;
    // A cancel also counts as an answer, so closing the first dialog does not bring up the second
    // helper's.
    if (RunHelper(ZenityCommand(save, filters, start, caption), &chosen)) return chosen;
    if (RunHelper(KdialogCommand(save, filters, start, caption), &chosen)) return chosen;
    DebugConsole->Output("%s: no file dialog is available (zenity or kdialog is needed)\n",
                         save ? "get_save_filename" : "get_open_filename");
    return std::nullopt;
}

bool HasExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The full stop must come after the first character of the file part. "/a/b.txt" has an
    // extension; "/a/.x" and "/a.b/c" have none.
    return dot != std::string::npos && dot > base;
}

// The save dialog's default extension (without the dot); empty for none.
std::string DefaultExtension(const char* filter) {
    if (!filter) return {};
    const std::string text = filter;
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {};
    // The first description's patterns: a dot further on belongs to another entry.
    const size_t fieldEnd = std::min(text.find('|', bar + 1), text.size());
    const std::string first = text.substr(bar + 1, fieldEnd - bar - 1);
    const size_t dot = first.find('.');
    if (dot == std::string::npos) return {};
    const size_t stop = first.find(';', dot + 1);
    // For "Text|*.txt;*.md|All|*.*" the field is "*.txt;*.md", with the full stop at 1 and the ';'
    // at 5, which leaves the three characters "txt".
    std::string extension = first.substr(dot + 1, stop == std::string::npos ? std::string::npos : stop - dot - 1);
    // A wildcard is no usable extension: "*.*" would give "*".
    if (extension.find_first_of("*?") != std::string::npos) return {};
    return extension;
}

std::optional<std::string> RunDialog(bool save, const char* filter, const char* name, const char* folder,
                                     const char* caption) {
    if (g_Settings.headless || !Platform_DisplayNamed()) return std::nullopt;
    const std::vector<FilterEntry> filters = ParseFilter(filter);
    // Left empty for an open dialog, so the loop below returns its first answer unchanged.
    const std::string extension = save ? DefaultExtension(filter) : std::string();
    std::string start = StartPath(name, folder);
    for (;;) {
        std::optional<std::string> chosen = RunHelpers(save, filters, start, caption);
        if (!chosen || extension.empty() || HasExtension(*chosen)) return chosen;
        // The helper asked about the name as picked; the name saved under is another.
        std::string named = *chosen + "." + extension;
        // With an error_code, exists reports trouble there instead of throwing.
        std::error_code error;
        if (!std::filesystem::exists(named, error)) return named;
        const std::string question = named + " already exists.\nDo you want to replace it?";
        if (InputQuery_ShowQuestion(caption && *caption ? caption : "Save As", question.c_str())) return named;
        // After a refusal the dialog opens again with the extended name filled in. If the user
        // keeps that name, it already has its extension and is returned as picked.
        start = std::move(named);
    }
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
