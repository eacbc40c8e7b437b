/*
 * Derives a shader stage's buffers, variables, samplers and vertex inputs from its GLSL text.
 * DeriveShaderStage cuts the text into tokens with line numbers, and Parser makes one forward pass
 * over them, recording the declarations it knows at file scope and skipping function bodies.
 * Registers and texture stages are not read from the text but follow from how many entries the
 * table already has. The first failure leaves one message in a shared reason string; an empty
 * reason means success, and only then does the caller's stage change.
 */
#include "tools/game_data_builder/shader_source.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace gamedata {

namespace {

constexpr uint32_t kMaxRegisters = 14; // constant-buffer registers 0 .. 13
constexpr uint32_t kMaxStages = 8;     // texture stages 0 .. 7
constexpr uint32_t kMaxElements = 4096;
constexpr uint32_t kMaxBlockSize = 65536;

struct Token {
    std::string text;
    int line;
};

// The dot counts as a word character so that 1.5 stays one token; IsIdentifier later turns down
// such a word as a name.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Words, numbers and single punctuation characters; comments and preprocessor lines dropped.
bool Tokenize(const std::string& s, std::vector<Token>* out, std::string* error) {
    int line = 1;
    // Only a # that is first on its line starts a directive; blanks and comments before it do not
    // count. Elsewhere it becomes an ordinary token.
    bool lineStart = true;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line, ++i, lineStart = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const int from = line;
            size_t j = i + 2;
            while (j + 1 < s.size() && !(s[j] == '*' && s[j + 1] == '/')) line += s[j++] == '\n';
            if (j + 1 >= s.size()) {
                *error = "line " + std::to_string(from) + ": comment without an end";
                return false;
            }
            i = j + 2;
        } else if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (IsWordChar(c)) {
            const size_t from = i;
            while (i < s.size() && IsWordChar(s[i])) ++i;
            out->push_back({s.substr(from, i - from), line});
            lineStart = false;
        } else {
            out->push_back({std::string(1, c), line});
            ++i, lineStart = false;
        }
    }
    return true;
}

// A row of the member type table. Alignment and size are separate because vec3 aligns to 16 but
// fills only 12 bytes, which lets a following float take the last 4.
struct TypeInfo {
    const char* name;
    uint32_t type, columns, rows, align, size;
};
// std140 alignment and size of each member type (a matrix is laid out as rows of 16 bytes).
const TypeInfo kTypes[] = {
    {"bool", 1, 1, 1, 4, 4},   {"int", 2, 1, 1, 4, 4},     {"float", 3, 1, 1, 4, 4},
    {"bvec2", 1, 2, 1, 8, 8},  {"bvec3", 1, 3, 1, 16, 12}, {"bvec4", 1, 4, 1, 16, 16},
    {"ivec2", 2, 2, 1, 8, 8},  {"ivec3", 2, 3, 1, 16, 12}, {"ivec4", 2, 4, 1, 16, 16},
    {"vec2", 3, 2, 1, 8, 8},   {"vec3", 3, 3, 1, 16, 12},  {"vec4", 3, 4, 1, 16, 16},
    {"mat2", 5, 2, 2, 16, 32}, {"mat3", 5, 3, 3, 16, 48},  {"mat4", 5, 4, 4, 16, 64},
};

uint32_t RoundUp(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

// Used for one pass over one token list. Methods return false once a message is set, and callers
// pass that straight up, so entries already recorded may be incomplete after a failure.
class Parser {
  public:
    Parser(std::vector<Token> tokens, bool vertex, ShaderStage* out, std::string* error)
        : m_t(std::move(tokens)), m_vertex(vertex), m_out(out), m_error(error) {}

    bool Run() {
        while (m_pos < m_t.size()) {
            const std::string& t = m_t[m_pos].text;
            if (t == ";") {
                ++m_pos;
            } else if (t == "{") {
                if (!SkipBraces()) return false;
            } else if (!Statement()) {
                return false;
            }
        }
        return true;
    }

  private:
    bool Fail(size_t at, const std::string& what) {
        // The index may lie one past the last token when the text stops early; the last token's
        // line is reported then.
        const int line = m_t.empty() ? 1 : m_t[at < m_t.size() ? at : m_t.size() - 1].line;
        *m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // From an opening brace at m_pos to just past its closing one.
    bool SkipBraces() {
        // m_pos has to stand on the "{" so that depth is 1 before any "}" is met; nested braces
        // are counted.
        const size_t from = m_pos;
        int depth = 0;
        for (; m_pos < m_t.size(); ++m_pos) {
            if (m_t[m_pos].text == "{") ++depth;
            if (m_t[m_pos].text == "}" && --depth == 0) {
                ++m_pos;
                return true;
            }
        }
        return Fail(from, "\"{\" without its \"}\"");
    }

    // The words of [from, to) without layout(...) groups and precision qualifiers; false on an
    // unbalanced group.
    bool Words(size_t from, size_t to, std::vector<std::string>* words) {
        // "layout(std140) uniform Camera" gives uniform, Camera, so the callers can go by word
        // positions and counts.
        for (size_t i = from; i < to; ++i) {
            const std::string& w = m_t[i].text;
            if (w == "layout" && i + 1 < to && m_t[i + 1].text == "(") {
                size_t j = i + 1;
                while (j < to && m_t[j].text != ")") ++j;
                if (j == to) return Fail(i, "layout( without its \")\"");
                i = j;
            } else if (w != "lowp" && w != "mediump" && w != "highp") {
                words->push_back(w);
            }
        }
        return true;
    }

    // A declaration at file scope, up to its ";" or the "{" of a body or block.
    bool Statement() {
        const size_t start = m_pos;
        size_t end = start;
        // Inside parentheses no character ends the declaration, so a parameter list is passed over
        // whole.
        int paren = 0;
        for (; end < m_t.size(); ++end) {
            const std::string& t = m_t[end].text;
            if (t == "(") ++paren;
            if (t == ")") --paren;
            if (paren == 0 && (t == ";" || t == "{" || t == "}")) break;
        }
        if (end == m_t.size()) return Fail(start, "declaration without an end");
        if (m_t[end].text == "}") return Fail(end, "\"}\" without its \"{\"");
        std::vector<std::string> words;
        if (!Words(start, end, &words)) return false;
        const bool uniform = !words.empty() && words[0] == "uniform";
        if (m_t[end].text == "{") {
            m_pos = end;
            return uniform ? Block(start, words) : SkipBraces();
        }
        // Uniform and Input get only the words and leave the cursor alone, so the ";" is passed
        // here.
        m_pos = end + 1;
        if (uniform) return Uniform(start, words);
        if (m_vertex && !words.empty() && words[0] == "in") return Input(start, words);
        return true;
    }

    bool Uniform(size_t at, const std::vector<std::string>& w) {
        for (const std::string& s : w)
            if (s == ",") return Fail(at, "one name per uniform declaration");
        if (w.size() == 3 && w[1] == "sampler2D" && IsIdentifier(w[2])) {
            if (m_out->samplers.size() >= kMaxStages) return Fail(at, "more than 8 samplers");
            m_out->samplers.push_back({w[2], static_cast<uint32_t>(m_out->samplers.size())});
            return true;
        }
        const std::string name = w.size() >= 3 ? w[2] : w.back();
        return Fail(at, "uniform \"" + name + "\" is outside a uniform block (only sampler2D uniforms may be)");
    }

    bool Input(size_t at, const std::vector<std::string>& w) {
        if (w.size() != 3 || !IsIdentifier(w[1]) || !IsIdentifier(w[2]))
            return Fail(at, "a vertex input is declared as \"in type in_<SEMANTIC><index>;\"");
        const std::string& name = w[2];
        size_t i = 3;
        while (i < name.size() && std::isupper(static_cast<unsigned char>(name[i]))) ++i;
        // For in_TEXCOORD1 the capitals run from 3 up to 11, so `digits` is 11 and the name splits
        // into TEXCOORD and 1.
        const size_t digits = i;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
        // Refuses a missing prefix, semantic or index and anything after the digits. The limit of
        // four digits keeps std::stoul below within range.
        if (name.rfind("in_", 0) != 0 || digits == 3 || digits == name.size() || i != name.size() ||
            name.size() - digits > 4)
            return Fail(at, "vertex input \"" + name + "\" should be named in_<SEMANTIC><index>, as in_TEXCOORD0");
        m_out->inputs.push_back({name.substr(3, digits - 3), static_cast<uint32_t>(std::stoul(name.substr(digits)))});
        return true;
    }

    // A uniform block from its "{" at m_pos to the ";" after its "}".
    bool Block(size_t at, const std::vector<std::string>& header) {
        if (header.size() != 2 || !IsIdentifier(header[1])) return Fail(at, "a uniform block is declared as \"uniform Name { ... };\"");
        if (m_out->buffers.size() >= kMaxRegisters) return Fail(at, "more than 14 uniform blocks");
        const auto index = static_cast<uint32_t>(m_out->buffers.size());
        // End of the last member so far; Member aligns from it and moves it on.
        uint32_t offset = 0;
        size_t pos = m_pos + 1;
        for (;;) {
            if (pos >= m_t.size()) return Fail(at, "uniform block \"" + header[1] + "\" without its \"}\"");
            if (m_t[pos].text == "}") break;
            size_t end = pos;
            while (end < m_t.size() && m_t[end].text != ";" && m_t[end].text != "}") ++end;
            // The scan also stops at "}", so a last member without ";" is reported and the block's
            // end is not swallowed.
            if (end == m_t.size() || m_t[end].text != ";") return Fail(pos, "a block member without its \";\"");
            std::vector<std::string> w;
            if (!Words(pos, end, &w)) return false;
            if (!Member(pos, w, index, &offset)) return false;
            pos = end + 1;
        }
        // Each member type has a size above zero, so an offset of 0 means the braces were empty.
        if (offset == 0) return Fail(at, "uniform block \"" + header[1] + "\" has no members");
        // After the "}": an optional instance name, then ";".
        ++pos;
        if (pos < m_t.size() && IsIdentifier(m_t[pos].text)) ++pos;
        if (pos >= m_t.size() || m_t[pos].text != ";")
            return Fail(pos, "uniform block \"" + header[1] + "\" should end with \"};\" or \"} name;\"");
        m_pos = pos + 1;
        // A mat4 and a float end at 68, so their buffer is 80 bytes.
        m_out->buffers.push_back({header[1], index, RoundUp(offset, 16)});
        return true;
    }

    bool Member(size_t at, const std::vector<std::string>& w, uint32_t buffer, uint32_t* offset) {
        const bool array = w.size() == 5 && w[2] == "[" && w[4] == "]";
        if ((w.size() != 2 && !array) || !IsIdentifier(w[1]))
            return Fail(at, "a block member is declared as \"type name;\" or \"type name[count];\"");
        const TypeInfo* type = nullptr;
        for (const TypeInfo& t : kTypes)
            if (w[0] == t.name) type = &t;
        if (!type) return Fail(at, "member \"" + w[1] + "\" has a type this engine cannot set: \"" + w[0] + "\"");
        // `elements` stays 0 for a plain member, which keeps it apart from an array of one.
        uint32_t elements = 0, align = type->align, size = type->size;
        if (array) {
            const std::string& n = w[3];
            // Length and digits are tested before std::stoul, which would throw on a word that is
            // no number.
            if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(n) == 0 || std::stoul(n) > kMaxElements)
                return Fail(at, "member \"" + w[1] + "\" needs a count of 1 to 4096");
            elements = static_cast<uint32_t>(std::stoul(n));
            // Each array element takes a multiple of 16 bytes: float w[3] fills 48, not 12.
            align = 16;
            size = RoundUp(type->size, 16) * elements;
        }
        // After a float at 0, a vec3 moves from 4 up to 16 and ends at 28, where another float can
        // follow at once.
        const uint32_t at16 = RoundUp(*offset, align);
        m_out->variables.push_back({w[1], buffer, at16, size, type->type, type->columns, type->rows, elements});
        *offset = at16 + size;
        // Checked after each member, so the sum cannot overflow: one member adds at most 4096 * 64
        // bytes plus alignment. Exactly 65536 passes, and rounding to 16 cannot take it further.
        if (*offset > kMaxBlockSize) return Fail(at, "the uniform block grows past 65536 bytes at \"" + w[1] + "\"");
        return true;
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    bool m_vertex;
    ShaderStage* m_out;
    std::string* m_error;
};

} // namespace

bool DeriveShaderStage(const std::string& text, bool vertexStage, ShaderStage* out, std::string* error) {
    std::string reason;
    ShaderStage stage;
    stage.text = text;
    std::vector<Token> tokens;
    if (text.find('\0') != std::string::npos) {
        reason = "the text holds a zero byte";
    } else if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        reason = "the text is empty";
    } else if (Tokenize(text, &tokens, &reason)) {
        // The result of Run is not needed, since a failure always leaves a non-empty reason.
        Parser(std::move(tokens), vertexStage, &stage, &reason).Run();
    }
    if (!reason.empty()) {
        if (error) *error = reason;
        return false;
    }
    *out = std::move(stage);
    return true;
}

} // namespace gamedata
