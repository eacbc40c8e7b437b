// Builds small game data files in memory for tests: a "FORM" container whose first chunk is the string
// table (its texts stored inside it, each after its u32 length), followed by the chunks added, in order. Texts are given as
// strings and become file offsets when the file is built.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class GameDataWriter {
public:
    // A variable or function entry's references: how many, and the file offset of the first.
    struct Variable {
        std::string name;
        int32_t scope;
        int32_t slot;
        uint32_t references = 0;
        uint32_t first = 0;
    };
    struct Function {
        Function(const char* n, uint32_t r = 0, uint32_t f = 0) : name(n), references(r), first(f) {}
        Function(std::string n, uint32_t r = 0, uint32_t f = 0) : name(std::move(n)), references(r), first(f) {}
        std::string name;
        uint32_t references;
        uint32_t first;
    };

    // The header chunk: format version, major version and info flags.
    GameDataWriter& Header(uint8_t version, int32_t major = 2, uint32_t infoFlags = 0) {
        return Chunk("GEN8", [=](const Layout&, uint32_t) {
            std::vector<uint8_t> b(132, 0);
            b[0] = 1;
            b[1] = version;
            Put(b, 44, static_cast<uint32_t>(major));
            Put(b, 68, infoFlags);
            return b;
        });
    }
    // Script chunk: (name, code index); an empty name makes an empty slot.
    GameDataWriter& Scripts(std::vector<std::pair<std::string, uint32_t>> scripts) {
        for (auto& s : scripts)
            if (!s.first.empty()) Text(s.first);
        return Chunk("SCPT", [scripts](const Layout& l, uint32_t at) {
            std::vector<uint8_t> b;
            Add(b, static_cast<uint32_t>(scripts.size()));
            const uint32_t records = at + 4 + 4 * static_cast<uint32_t>(scripts.size());
            uint32_t next = records;
            for (auto& s : scripts) {
                Add(b, s.first.empty() ? 0u : next);
                if (!s.first.empty()) next += 8;
            }
            for (auto& s : scripts) {
                if (s.first.empty()) continue;
                Add(b, l.at(s.first));
                Add(b, s.second);
            }
            return b;
        });
    }
    GameDataWriter& GlobalScripts(std::vector<uint32_t> indices) {
        return Chunk("GLOB", [indices](const Layout&, uint32_t) {
            std::vector<uint8_t> b;
            Add(b, static_cast<uint32_t>(indices.size()));
            for (uint32_t i : indices) Add(b, i);
            return b;
        });
    }
    // Code chunk (relative-offset layout): one entry per name, no bytecode.
    GameDataWriter& CodeNames(std::vector<std::string> names) {
        for (auto& n : names) Text(n);
        return Chunk("CODE", [names](const Layout& l, uint32_t at) {
            std::vector<uint8_t> b;
            Add(b, static_cast<uint32_t>(names.size()));
            const uint32_t entries = at + 4 + 4 * static_cast<uint32_t>(names.size());
            for (size_t i = 0; i < names.size(); ++i) Add(b, entries + 20 * static_cast<uint32_t>(i));
            for (auto& n : names) {
                Add(b, l.at(n));
                for (int k = 0; k < 4; ++k) Add(b, 0u);
            }
            return b;
        });
    }
    // Function chunk (relative-offset layout): names with their references, then an empty locals table.
    GameDataWriter& Functions(std::vector<Function> functions) {
        for (auto& f : functions) Text(f.name);
        return Chunk("FUNC", [functions](const Layout& l, uint32_t) {
            std::vector<uint8_t> b;
            Add(b, static_cast<uint32_t>(functions.size()));
            for (auto& f : functions) {
                Add(b, l.at(f.name));
                Add(b, f.references);
                Add(b, f.first);
            }
            Add(b, 0u);
            return b;
        });
    }
    // Function and variable chunks of the older layout (format versions below 15): 12-byte entries
    // {name, references, first reference} to the end of the body.
    GameDataWriter& OlderFunctions(std::vector<Function> functions) { return OlderEntries("FUNC", std::move(functions)); }
    GameDataWriter& OlderVariables(std::vector<Function> variables) { return OlderEntries("VARI", std::move(variables)); }
    // Variable chunk (relative-offset layout).
    GameDataWriter& Variables(uint32_t globals, uint32_t instances, std::vector<Variable> vars) {
        for (auto& v : vars) Text(v.name);
        return Chunk("VARI", [=](const Layout& l, uint32_t) {
            std::vector<uint8_t> b;
            Add(b, globals);
            Add(b, instances);
            Add(b, 0u);
            for (auto& v : vars) {
                Add(b, l.at(v.name));
                Add(b, static_cast<uint32_t>(v.scope));
                Add(b, static_cast<uint32_t>(v.slot));
                Add(b, v.references);
                Add(b, v.first);
            }
            Add(b, 0u); // end of the list
            for (int k = 0; k < 4; ++k) Add(b, 0u);
            return b;
        });
    }
    // Font chunk records. The size word is written as given (an f32 with its sign bit set, or an integer);
    // `ascender` is written only for format versions 17 and above (`modern`). A record with an entry
    // holds its 22-byte texture-page item inline. A glyph offset of 0 is written for glyphs marked
    // `zeroOffset`.
    struct FontGlyphRecord {
        uint16_t code = 0;
        int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
        std::vector<std::pair<uint16_t, int16_t>> kerning;
        bool zeroOffset = false;
        std::optional<int16_t> kerningCount; // none: the size of `kerning`; otherwise written as given
    };
    struct FontRecord {
        std::string name, face;
        uint32_t sizeWord = 12;
        uint32_t bold = 0, italic = 0;
        uint32_t range = 32;
        uint32_t last = 127;
        bool withEntry = false;
        int16_t entry[11] = {};
        float xscale = 1.0f, yscale = 1.0f;
        int32_t ascender = 0;
        std::vector<FontGlyphRecord> glyphs;
        bool empty = false; // an empty slot (offset 0)
    };
    GameDataWriter& Fonts(std::vector<FontRecord> fonts, bool modern) {
        for (auto& f : fonts) {
            if (f.empty) continue;
            Text(f.name);
            Text(f.face);
        }
        return Chunk("FONT", [fonts, modern](const Layout& l, uint32_t at) {
            std::vector<uint8_t> b;
            Add(b, static_cast<uint32_t>(fonts.size()));
            for (size_t i = 0; i < fonts.size(); ++i) Add(b, 0u);
            for (size_t i = 0; i < fonts.size(); ++i) {
                const FontRecord& f = fonts[i];
                if (f.empty) continue;
                Put(b, 4 + 4 * i, at + static_cast<uint32_t>(b.size()));
                Add(b, l.at(f.name));
                Add(b, l.at(f.face));
                Add(b, f.sizeWord);
                Add(b, f.bold);
                Add(b, f.italic);
                Add(b, f.range);
                Add(b, f.last);
                const size_t entryWord = b.size();
                Add(b, 0u);
                uint32_t bits = 0;
                std::memcpy(&bits, &f.xscale, 4);
                Add(b, bits);
                std::memcpy(&bits, &f.yscale, 4);
                Add(b, bits);
                if (modern) Add(b, static_cast<uint32_t>(f.ascender));
                Add(b, static_cast<uint32_t>(f.glyphs.size()));
                const size_t table = b.size();
                for (size_t g = 0; g < f.glyphs.size(); ++g) Add(b, 0u);
                for (size_t g = 0; g < f.glyphs.size(); ++g) {
                    const FontGlyphRecord& r = f.glyphs[g];
                    if (!r.zeroOffset) Put(b, table + 4 * g, at + static_cast<uint32_t>(b.size()));
                    const int16_t count = r.kerningCount ? *r.kerningCount : static_cast<int16_t>(r.kerning.size());
                    const int16_t fields[8] = {static_cast<int16_t>(r.code), r.x, r.y, r.width, r.height, r.shift,
                                               r.offset, count};
                    for (int16_t v : fields) Add16(b, static_cast<uint16_t>(v));
                    for (auto& [before, amount] : r.kerning) {
                        Add16(b, before);
                        Add16(b, static_cast<uint16_t>(amount));
                    }
                }
                if (f.withEntry) {
                    Put(b, entryWord, at + static_cast<uint32_t>(b.size()));
                    for (int16_t v : f.entry) Add16(b, static_cast<uint16_t>(v));
                }
            }
            return b;
        });
    }
    // Language chunk: the entry keys, then per language its name, region and one text per key.
    struct Language {
        std::string name, region;
        std::vector<std::string> texts;
    };
    GameDataWriter& Languages(const std::vector<std::string>& keys, const std::vector<Language>& languages) {
        for (auto& k : keys) Text(k);
        for (auto& l : languages) {
            Text(l.name);
            Text(l.region);
            for (auto& t : l.texts) Text(t);
        }
        return Chunk("LANG", [keys, languages](const Layout& at, uint32_t) {
            std::vector<uint8_t> b;
            Add(b, 1);
            Add(b, static_cast<uint32_t>(languages.size()));
            Add(b, static_cast<uint32_t>(keys.size()));
            for (auto& k : keys) Add(b, at.at(k));
            for (auto& l : languages) {
                Add(b, at.at(l.name));
                Add(b, at.at(l.region));
                for (auto& t : l.texts) Add(b, at.at(t));
            }
            return b;
        });
    }
    // Tags chunk (version 1): the tag names, then one entry per asset key with its tags.
    struct TaggedAsset {
        uint32_t key; // (index & 0xFFFFFF) | kind << 24
        std::vector<std::string> tags;
    };
    GameDataWriter& Tags(const std::vector<std::string>& names, const std::vector<TaggedAsset>& assets) {
        for (auto& n : names) Text(n);
        for (auto& a : assets)
            for (auto& t : a.tags) Text(t);
        return Chunk("TAGS", [names, assets](const Layout& at, uint32_t bodyAt) {
            std::vector<uint8_t> b;
            Add(b, 1);
            Add(b, static_cast<uint32_t>(names.size()));
            for (auto& n : names) Add(b, at.at(n));
            Add(b, static_cast<uint32_t>(assets.size()));
            // Entries follow the offset list; each offset is from the start of the file.
            uint32_t entryAt = bodyAt + static_cast<uint32_t>(b.size()) + 4 * static_cast<uint32_t>(assets.size());
            for (auto& a : assets) {
                Add(b, entryAt);
                entryAt += 8 + 4 * static_cast<uint32_t>(a.tags.size());
            }
            for (auto& a : assets) {
                Add(b, a.key);
                Add(b, static_cast<uint32_t>(a.tags.size()));
                for (auto& t : a.tags) Add(b, at.at(t));
            }
            return b;
        });
    }
    GameDataWriter& Raw(const char* tag, std::vector<uint8_t> body) {
        return Chunk(tag, [body](const Layout&, uint32_t) { return body; });
    }

    std::vector<uint8_t> Build() const {
        // String table first: count, offsets, then the texts themselves.
        Layout layout;
        const uint32_t stringBody = 16;
        uint32_t textAt = stringBody + 4 + 4 * static_cast<uint32_t>(m_texts.size());
        std::vector<uint8_t> strg;
        Add(strg, static_cast<uint32_t>(m_texts.size()));
        for (auto& t : m_texts) {
            layout[t] = textAt + 4; // name fields point at the text, the table at its length word
            Add(strg, textAt);
            textAt += 4 + static_cast<uint32_t>(t.size()) + 1;
        }
        for (auto& t : m_texts) {
            Add(strg, static_cast<uint32_t>(t.size()));
            strg.insert(strg.end(), t.c_str(), t.c_str() + t.size() + 1);
        }

        std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
        AppendChunk(file, "STRG", strg);
        for (auto& [tag, make] : m_chunks) AppendChunk(file, tag.c_str(), make(layout, static_cast<uint32_t>(file.size()) + 8));
        uint32_t formLength = static_cast<uint32_t>(file.size()) - 8;
        std::memcpy(file.data() + 4, &formLength, 4);
        return file;
    }

    using Layout = std::map<std::string, uint32_t>;

    static void Add(std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
    static void Add16(std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }

private:
    using Maker = std::function<std::vector<uint8_t>(const Layout&, uint32_t)>;

    GameDataWriter& OlderEntries(const char* tag, std::vector<Function> entries) {
        for (auto& e : entries) Text(e.name);
        return Chunk(tag, [entries](const Layout& l, uint32_t) {
            std::vector<uint8_t> b;
            for (auto& e : entries) {
                Add(b, l.at(e.name));
                Add(b, e.references);
                Add(b, e.first);
            }
            return b;
        });
    }

    void Text(const std::string& t) {
        for (auto& existing : m_texts)
            if (existing == t) return;
        m_texts.push_back(t);
    }
    GameDataWriter& Chunk(const char* tag, Maker make) {
        m_chunks.emplace_back(tag, std::move(make));
        return *this;
    }
    static void AppendChunk(std::vector<uint8_t>& file, const char* tag, const std::vector<uint8_t>& body) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(tag[i]));
        Add(file, static_cast<uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }

    std::vector<std::string> m_texts;
    std::vector<std::pair<std::string, Maker>> m_chunks;
};
