// IniFile: an INI text as sections of key/value entries, parsed from a file or a string and written
// back. The ini_* built-ins work on one current IniFile; start-up reads options.ini through another.
//
// Order: sections, and the keys of each section, are kept newest first: parsing puts each record at
// the head, so they are in the reverse of the text's order, and records created by writes come first.
// Names and values are compared byte for byte, case-sensitively; a lookup takes the first match from
// the head (for duplicates in a text, the one that appeared last).
//
// Parsing never fails:
//   - a UTF-8 byte-order mark at the start is skipped; everything before the first '[' is skipped;
//   - white space, and comments from '#' or ';' to the end of their line, are skipped between items;
//   - a header's name is everything between '[' and the first ']' (a '[' without ']' ends the parse);
//   - a key runs to the next '=' (crossing line ends), with trailing space, tab, CR, LF, '#' and ';'
//     cut; no '=' left ends the parse;
//   - after the '=', white space is skipped; when that crosses a line end or a comment the entry is
//     dropped; a value in '"' or '\'' runs to the same quote, a line end or the end of the text (the
//     rest of its line is skipped); any other value runs to a line end, '#', ';' or the end, with
//     trailing spaces and tabs cut.
//
// Text form (Serialize): for each section "[name]\r\n", then for each key "key=\"value\"\r\n"; no
// blank lines, comments, byte-order mark or escaping.
//
// Main thread only.
#pragma once

#include <list>
#include <string>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::list<IniKey> keys; // newest first
};

class IniFile {
public:
    // An empty INI: no name, no sections.
    IniFile() = default;

    // Forgets everything, keeps the name and parses the file's text: from the save area when it has
    // the file, else from the program folder; a file that cannot be read gives no sections. The preload
    // flag only says when the text is read; the result is the same.
    void Open(const char* fileName, bool preload);
    // Forgets everything (the INI has no name afterwards) and parses the text (null counts as empty).
    void LoadFromString(const char* text);

    const IniSection* FindSection(const char* name) const;
    const IniKey* FindKey(const char* section, const char* key) const;
    // The key's value, or the default (which may be null).
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;
    // The key's value by atoi, or the default.
    int ReadInt(const char* section, const char* key, int defaultValue) const;

    // Sets the dirty flag, then stores the value (null stores the empty value), creating the section
    // and the key at the head when missing. The section "SYSTEM_COMMAND" stores nothing: the key
    // "INI_FILE_FLUSH" with the value "NOW" writes the file at once. False only for a null section or
    // key name.
    bool WriteString(const char* section, const char* key, const char* value);
    // Remove the first match; set the dirty flag. False when there is none.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);

    // The text form. When dirty and named, the file is written into the save area first
    // (LoadSave_WriteSaveFile) and the flag cleared.
    std::string Serialize();

    bool IsDirty() const { return m_dirty; }
    bool HasFileName() const { return m_hasFileName; }
    const std::list<IniSection>& Sections() const { return m_sections; }

private:
    void Parse(const std::string& text);
    IniSection* FindSectionMutable(const char* name);

    bool m_hasFileName = false;
    std::string m_fileName;
    std::list<IniSection> m_sections; // newest first
    bool m_dirty = false;
};
