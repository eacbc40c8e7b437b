/*
 * Loads INI text into linked lists of sections and keys, answers lookups and edits on them, and
 * turns them back into text. Open and LoadFromString clear the old state and hand the whole text
 * to a short-lived parser, which fills the section list directly. Edits change only the lists and
 * the dirty flag. The file is written in Serialize alone, which the flush command of WriteString
 * also calls, and only for an INI that is dirty and has a file name.
 */
#include "engine/storage/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/storage/save_area.h"

namespace {

// The comment marks are included because this test both starts a skip and trims the end of a key
// name.
bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';'; }

// Reads one INI text; `pos` is the parse position.
class IniParser {
public:
    explicit IniParser(const std::string& text) : t(text), n(text.size()) {
        if (n > 2 && static_cast<unsigned char>(t[0]) == 0xEF && static_cast<unsigned char>(t[1]) == 0xBB &&
            static_cast<unsigned char>(t[2]) == 0xBF) {
            pos = 3;
        }
    }

    // Each round of the loop moves the position forward: ReadKeyLine passes an '=', goes to the
    // end or stops at a '[', and ReadHeader then passes that. A failed header ends the parse but
    // keeps the sections read so far.
    void Run(std::list<IniSection>& sections) {
        std::string name;
        if (!ReadHeader(&name)) return;
        sections.push_front(IniSection{name, {}});
        // List nodes do not move, so this pointer stays good while more sections are added at the
        // head.
        IniSection* current = &sections.front();
        while (pos < n) {
            IniKey key;
            if (ReadKeyLine(&key)) {
                current->keys.push_front(std::move(key));
            } else if (pos < n && t[pos] == '[') {
                if (!ReadHeader(&name)) return;
                sections.push_front(IniSection{name, {}});
                current = &sections.front();
            }
        }
    }

private:
    // Tells ReadKeyLine what was crossed after the '=', since a value must start on the same line
    // and before any comment.
    struct Skipped {
        bool lineEnd = false;
        bool comment = false;
    };

    Skipped SkipWhiteAndComments() {
        Skipped s;
        if (pos >= n || !IsSkippable(t[pos])) return s;
        while (pos < n) {
            const char c = t[pos];
            if (c == '#' || c == ';') {
                // The skip stops in front of the line end, so the next round handles that and sets
                // lineEnd as well.
                s.comment = true;
                while (pos < n && t[pos] != '\r' && t[pos] != '\n') ++pos;
            } else if (c == '\n' || (c == '\r' && pos + 1 < n && t[pos + 1] == '\n')) {
                pos += c == '\r' ? 2 : 1;
                s.lineEnd = true;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                if (c == '\r') s.lineEnd = true;
                ++pos;
            } else {
                break;
            }
        }
        return s;
    }

    bool ReadHeader(std::string* name) {
        SkipWhiteAndComments();
        // Before the first section this passes over any leading text. When Run calls again, the
        // position is already at a '['.
        if (pos < n && t[pos] != '[') {
            const size_t open = t.find('[', pos);
            pos = open == std::string::npos ? n : open;
        }
        if (pos >= n) return false;
        const size_t close = t.find(']', pos + 1);
        if (close == std::string::npos) {
            pos = n;
            return false;
        }
        *name = t.substr(pos + 1, close - pos - 1);
        // The rest of the header's line is not skipped, so "[a] x=1" also gives the key x. The
        // name is not trimmed: "[ a ]" is stored with both spaces.
        pos = close + 1;
        return true;
    }

    // False when there is no entry; the position has then moved on, or stands at '[' or the end.
    bool ReadKeyLine(IniKey* key) {
        SkipWhiteAndComments();
        if (pos >= n || t[pos] == '[') return false;
        // The search does not stop at a line end, so the lines "foo" and "bar=1" give one key
        // whose name holds both words and the break between them.
        const size_t equals = t.find('=', pos);
        if (equals == std::string::npos) {
            pos = n;
            return false;
        }
        size_t keyEnd = equals;
        while (keyEnd > pos && IsSkippable(t[keyEnd - 1])) --keyEnd;
        key->name = t.substr(pos, keyEnd - pos);
        pos = equals + 1;

        const Skipped skipped = SkipWhiteAndComments();
        // "key=" followed by a line end is dropped, and a lookup gives the default, while key=""
        // stores an empty value. The position is already at the next item, so Run simply goes on.
        if (skipped.lineEnd || skipped.comment) return false;
        if (pos < n && (t[pos] == '"' || t[pos] == '\'')) {
            const char quote = t[pos++];
            // Inside quotes '#', ';' and outer spaces belong to the value: k="a;b " x gives "a;b "
            // and the x is skipped. Without a closing quote the value ends at the line end.
            size_t end = pos;
            while (end < n && t[end] != quote && t[end] != '\r' && t[end] != '\n') ++end;
            key->value = t.substr(pos, end - pos);
            pos = end;
            if (pos < n && t[pos] == quote) {
                ++pos;
                while (pos < n && t[pos] != '\r' && t[pos] != '\n') ++pos;
            }
        } else {
            // Unquoted, k = a b ; c gives "a b": the inner space stays, and the comment is left
            // for the next skip.
            size_t end = pos;
            while (end < n && t[end] != '\r' && t[end] != '\n' && t[end] != '#' && t[end] != ';') ++end;
            size_t valueEnd = end;
            while (valueEnd > pos && (t[valueEnd - 1] == ' ' || t[valueEnd - 1] == '\t')) --valueEnd;
            key->value = t.substr(pos, valueEnd - pos);
            pos = end;
        }
        return true;
    }

    // Only a reference, so the text must outlive the parser. Parse uses the parser within a single
    // expression.
    const std::string& t;
    const size_t n;
    size_t pos = 0;
};

} // namespace

void IniFile::Open(const char* fileName, bool /*preload*/) {
    m_sections.clear();
    m_dirty = false;
    // The name is kept even when the file cannot be read, so a later write and Serialize can still
    // save under it.
    m_hasFileName = fileName != nullptr;
    m_fileName = fileName != nullptr ? fileName : "";
    if (fileName == nullptr) return;
    int32_t size = 0;
    uint8_t* block = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                        : LoadSave_ReadBundleFile(fileName, &size);
    if (block == nullptr) return;
    // The block is copied by its size, without relying on a terminator, and can then be freed
    // before parsing.
    const std::string text(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
    MemoryManager_Free(block);
    Parse(text);
}

void IniFile::LoadFromString(const char* text) {
    m_sections.clear();
    m_dirty = false;
    // Without a name Serialize only returns the text, and a dirty flag set by later edits stays
    // set until the next load.
    m_hasFileName = false;
    m_fileName.clear();
    Parse(text != nullptr ? std::string(text) : std::string());
}

// The parser adds to the list without clearing it, so the callers empty it first.
void IniFile::Parse(const std::string& text) { IniParser(text).Run(m_sections); }

// A section name that appears twice in the text gives two records, and only the one nearest the
// head is searched; its keys are not merged with the other's.
IniSection* IniFile::FindSectionMutable(const char* name) {
    if (name == nullptr) return nullptr;
    for (IniSection& s : m_sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

const IniSection* IniFile::FindSection(const char* name) const {
    // The cast is sound because the shared lookup changes nothing, and the result becomes const
    // again.
    return const_cast<IniFile*>(this)->FindSectionMutable(name);
}

const IniKey* IniFile::FindKey(const char* section, const char* key) const {
    const IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    for (const IniKey& k : s->keys) {
        if (k.name == key) return &k;
    }
    return nullptr;
}

// The returned pointer is into the stored value, so it holds only until that key is written or
// deleted, its section is deleted, or the INI is loaded again.
const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    const IniKey* k = FindKey(section, key);
    return k != nullptr ? k->value.c_str() : defaultValue;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
    const IniKey* k = FindKey(section, key);
    // The default is for a missing key only: a value that does not start with a number gives 0,
    // and "12abc" gives 12.
    return k != nullptr ? std::atoi(k->value.c_str()) : defaultValue;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    // Set before the command check, so a flush finds the flag set and writes a named INI even when
    // nothing was changed. A call that returns false sets it too.
    m_dirty = true;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0) {
            // Called for the file write alone; the text it returns is not used. An INI without a
            // name writes nothing, yet the call returns true.
            Serialize();
        }
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    IniSection* s = FindSectionMutable(section);
    if (s == nullptr) {
        m_sections.push_front(IniSection{section, {}});
        s = &m_sections.front();
    }
    IniKey* k = nullptr;
    for (IniKey& candidate : s->keys) {
        if (candidate.name == key) {
            k = &candidate;
            break;
        }
    }
    if (k == nullptr) {
        s->keys.push_front(IniKey{key, {}});
        k = &s->keys.front();
    }
    k->value = value != nullptr ? value : "";
    return true;
}

// An older duplicate comes into view after a delete: with a=1 and then a=2 in the text, deleting a
// removes 2, and the next read gives 1.
bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSectionMutable(section);
    if (s == nullptr || key == nullptr) return false;
    for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
        if (it->name == key) {
            s->keys.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* name) {
    if (name == nullptr) return false;
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if (it->name == name) {
            // The section's keys go with it. The iterator is invalid after the erase, so the loop
            // must end here.
            m_sections.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

// Writes from the head, so loading a text and saving it reverses the order of its sections and
// keys, and doing so again restores it.
std::string IniFile::Serialize() {
    std::string text;
    for (const IniSection& s : m_sections) {
        text += '[';
        text += s.name;
        text += "]\r\n";
        for (const IniKey& k : s.keys) {
            text += k.name;
            text += "=\"";
            text += k.value;
            text += "\"\r\n";
        }
    }
    if (m_dirty && m_hasFileName) {
        // The save area's write creates the folder of the resolved name.
        LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), text.size());
        m_dirty = false;
    }
    return text;
}
