#include "game/lang/error_list.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/library/debug_output.h"
#include "engine/world/frame_loop.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

namespace {

// The output limit of the runtime error reports (error_list.h).
class ReportOutput {
public:
    void Write(std::string_view text) {
        const int64_t now = Run_Now();
        if (!m_started || now < m_secondStart || now - m_secondStart >= kSecond) {
            if (m_heldBack > 0) {
                char line[sizeof kHeldBackLine + 48];
                std::snprintf(line, sizeof line, kHeldBackLine, static_cast<long long>(m_heldBack),
                              static_cast<long long>(kReportBytesPerSecond));
                WriteLine(line);
            }
            m_started = true;
            m_secondStart = now;
            m_written = 0;
            m_heldBack = 0;
        }
        const size_t hash = std::hash<std::string_view>()(text);
        for (int i = 0; i < m_recentCount; ++i)
            if (m_recent[static_cast<size_t>(i)] == hash) {
                ++m_heldBack;
                return;
            }
        const std::string line = Cut(text);
        if (m_written + static_cast<int64_t>(line.size()) > kReportBytesPerSecond) {
            ++m_heldBack;
            return;
        }
        m_written += static_cast<int64_t>(line.size());
        m_recent[static_cast<size_t>(m_next)] = hash;
        m_next = (m_next + 1) % kRecentReportTexts;
        if (m_recentCount < kRecentReportTexts) ++m_recentCount;
        WriteLine(line);
    }
    // Forgets the texts written (they are written again when they recur).
    void ForgetTexts() {
        m_recentCount = 0;
        m_next = 0;
    }
    void Reset() {
        *this = ReportOutput();
    }

private:
    static constexpr int64_t kSecond = 1000000;

    static std::string Cut(std::string_view text) {
        if (static_cast<int64_t>(text.size()) <= kReportLineBytes) return std::string(text);
        size_t end = static_cast<size_t>(kReportLineBytes);
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        return std::string(text.substr(0, end)) + kReportCutMark;
    }
    static void WriteLine(const std::string& text) {
        const ScriptValue line(text.c_str());
        ShowDebugMessage(&line.Raw());
    }

    bool m_started = false;
    int64_t m_secondStart = 0;
    int64_t m_written = 0;  // bytes written in the current second
    int64_t m_heldBack = 0; // reports not written in it
    std::array<size_t, kRecentReportTexts> m_recent{};
    int m_recentCount = 0;
    int m_next = 0;
};

ReportOutput g_reportOutput;

bool IsText(const ScriptValue& value) {
    const RValue& raw = value.Raw();
    return raw.Kind() == VALUE_STRING && raw.str && raw.str->text;
}

// The text of a string value (empty for anything else).
std::string_view TextOf(const ScriptValue& value) {
    return IsText(value) ? std::string_view(value.Raw().str->text, static_cast<size_t>(value.Raw().str->length))
                         : std::string_view();
}

// How Report's debug line is written.
enum class DebugLine { kAlways, kWithinLimit };

// Report's first half: the long text, written as a debug line, and the short one.
void ShowReport(const ScriptEntry& s, const ScriptValue& line, const ScriptValue& column, const ScriptValue& origin,
                const ScriptValue& text, ScriptValue* message, ScriptValue* shortText,
                DebugLine debugLine = DebugLine::kAlways) {
    const ScriptValue lineText = s.Call(f_string, {line});
    const ScriptValue columnText = s.Call(f_string, {column});
    const std::string_view parts[] = {TextOf(lineText), TextOf(columnText), TextOf(origin), TextOf(text)};
    const bool allTexts = IsText(lineText) && IsText(columnText) && IsText(origin) && IsText(text);
    if (allTexts) {
        // Texts throughout (as reports are): the two texts joined at once rather than a piece at a time.
        std::string joined;
        joined.reserve(parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + 16);
        joined.append("[").append(parts[0]).append("][").append(parts[1]).append("] Error at ");
        joined.append(parts[2]).append(": ").append(parts[3]);
        *message = ScriptValue(joined.c_str());
    } else {
        const ScriptValue head =
            Add(Add(Add(Add(ScriptValue("["), lineText), ScriptValue("][")), columnText), ScriptValue("]"));
        *message = Add(Add(Add(Add(head, ScriptValue(" Error at ")), origin), ScriptValue(": ")), text);
    }
    if (debugLine == DebugLine::kAlways) {
        ShowDebugMessage(&message->Raw());
    } else {
        g_reportOutput.Write(TextOf(*message));
    }
    if (allTexts) {
        std::string joined(parts[0]);
        joined.append(": ").append(parts[3]);
        *shortText = ScriptValue(joined.c_str());
    } else {
        *shortText = Add(Add(lineText, ScriptValue(": ")), text);
    }
}

// The list a record goes into. The collector keeps an object stored into an older one as a root of
// its own generation's collections until a deeper collection sweeps it, and the frame loop's
// collections may all be of generation 0: the records that a program failing every frame adds to a
// list that has grown old (the list made at start-up is, and so is any list a deeper collection has
// promoted) would stay however many of them the list drops. Such a list is first replaced by a young
// copy of it, as EmptyErrors replaces it by an empty one.
ScriptValue YoungList(const ScriptEntry& s) {
    const ScriptValue list = ScriptEntry::Global(v_CODE_ERROR_ARRAY_LIST);
    const RefDynamicArrayOfRValue* old = RValue_GetArray(&list.Raw());
    if (!old || old->generation == 0) return list;
    ScriptValue copy = s.Call(f_newArray, {});
    for (int32_t i = 0; i < old->length; ++i) Array_SetValue(&copy.Raw(), &old->items[i], s.SelfObject(), i);
    ScriptEntry::SetGlobal(v_CODE_ERROR_ARRAY_LIST, copy);
    return copy;
}

// Report's second half: the record, appended to the list, which then drops its oldest beyond the limit.
void AddRecord(const ScriptEntry& s, const ScriptValue& message, const ScriptValue& shortText, const ScriptValue& line,
               const ScriptValue& column, const ScriptValue& width) {
    const ScriptValue list = YoungList(s);
    // The record is made and copied with the list as the holder the copies report to, not the script's
    // self (the global object, the oldest of all): that would keep it as a root of the youngest
    // generation's collections long after the list has dropped it.
    RefDynamicArrayOfRValue* const array = RValue_GetArray(&list.Raw());
    GCRootScope holder(array ? static_cast<PLObjectBase*>(array) : GC_TopRoot());
    ScriptValue record;
    PLObjectBase* fields = RValue_NewStruct(&record.Raw());
    ScriptEntry::Set(fields, v_message.id, message);
    ScriptEntry::Set(fields, v_short.id, shortText);
    ScriptEntry::Set(fields, v_line.id, line);
    ScriptEntry::Set(fields, v_column.id, column);
    ScriptEntry::Set(fields, v_width.id, width);
    s.Call(f_array_push, {list, record});
    while (Less(ScriptValue(kErrorListLimit), s.Call(f_array_length, {list}))) s.Call(f_array_delete, {list, 0, 1});
}

} // namespace

LANG_SCRIPT(twc_Script_Report) {
    ScriptEntry s("twc_Script_Report", self, other, result, argc, args);
    const ScriptValue line = s.Arg(0), column = s.Arg(1), origin = s.Arg(2), text = s.Arg(3), width = s.Arg(4);
    ScriptValue message, shortText;
    ShowReport(s, line, column, origin, text, &message, &shortText);
    AddRecord(s, message, shortText, line, column, width);
    return s.Return();
}

void ReportRuntimeError(const ScriptEntry& s, const ScriptValue& line, const ScriptValue& text) {
    const ScriptValue column(-1), origin("VM"), width;
    ScriptValue message, shortText;
    ShowReport(s, line, column, origin, text, &message, &shortText, DebugLine::kWithinLimit);
    AddRecord(s, message, shortText, line, column, width);
}

void ErrorBatch::Finish() {
    std::deque<Record> records;
    records.swap(m_records);
    for (const Record& r : records) AddRecord(m_s, r.message, r.shortText, r.line, r.column, r.width);
}

void ErrorBatch::Report(const ScriptValue& line, const ScriptValue& column, const ScriptValue& origin,
                        const ScriptValue& text, const ScriptValue& width) {
    Record r{ScriptValue(), ScriptValue(), line, column, width};
    ShowReport(m_s, line, column, origin, text, &r.message, &r.shortText);
    m_records.push_back(std::move(r));
    if (m_records.size() > static_cast<size_t>(kErrorListLimit)) m_records.pop_front();
}

LANG_SCRIPT(twc_Script_EmptyErrors) {
    ScriptEntry s("twc_Script_EmptyErrors", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_CODE_ERROR_ARRAY_LIST, s.Call(f_newArray, {}));
    g_reportOutput.ForgetTexts();
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_errors) {
    ScriptEntry s("twc_GlobalScript_script_vm_errors", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_CODE_ERROR_ARRAY_LIST, s.Call(f_newArray, {}));
    g_reportOutput.Reset();
    DefineGlobalFunction(self, v_EmptyErrors, twc_Script_EmptyErrors);
    DefineGlobalFunction(self, v_Report, twc_Script_Report);
    return s.Return();
}

} // namespace lang
