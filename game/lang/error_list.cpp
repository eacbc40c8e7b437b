#include "game/lang/error_list.h"

#include "engine/core/code/script_helpers.h"
#include "engine/library/debug_output.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

namespace {

// Report's first half: the long text, written as a debug line, and the short one.
void ShowReport(const ScriptEntry& s, const ScriptValue& line, const ScriptValue& column, const ScriptValue& origin,
                const ScriptValue& text, ScriptValue* message, ScriptValue* shortText) {
    const ScriptValue head =
        Add(Add(Add(Add(ScriptValue("["), s.Call(f_string, {line})), ScriptValue("][")), s.Call(f_string, {column})),
            ScriptValue("]"));
    *message = Add(Add(Add(Add(head, ScriptValue(" Error at ")), origin), ScriptValue(": ")), text);
    ShowDebugMessage(&message->Raw());
    *shortText = Add(Add(s.Call(f_string, {line}), ScriptValue(": ")), text);
}

// Report's second half: the record, appended to the list, which then drops its oldest beyond the limit.
void AddRecord(const ScriptEntry& s, const ScriptValue& message, const ScriptValue& shortText, const ScriptValue& line,
               const ScriptValue& column, const ScriptValue& width) {
    ScriptValue record;
    PLObjectBase* fields = RValue_NewStruct(&record.Raw());
    ScriptEntry::Set(fields, v_message.id, message);
    ScriptEntry::Set(fields, v_short.id, shortText);
    ScriptEntry::Set(fields, v_line.id, line);
    ScriptEntry::Set(fields, v_column.id, column);
    ScriptEntry::Set(fields, v_width.id, width);

    const ScriptValue list = ScriptEntry::Global(v_CODE_ERROR_ARRAY_LIST);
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
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_errors) {
    ScriptEntry s("twc_GlobalScript_script_vm_errors", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_CODE_ERROR_ARRAY_LIST, s.Call(f_newArray, {}));
    DefineGlobalFunction(self, v_EmptyErrors, twc_Script_EmptyErrors);
    DefineGlobalFunction(self, v_Report, twc_Script_Report);
    return s.Return();
}

} // namespace lang
