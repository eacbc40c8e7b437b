#include "engine/library/input_query.h"

namespace {
InputQueryResponder s_responder;
} // namespace

void InputQuery_SetResponder(const InputQueryResponder& responder) {
    s_responder = responder;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    if (!s_responder.getString) return false;
    std::string answer;
    if (!s_responder.getString(caption, prompt, defaultText, &answer)) return false;
    if (out) *out = answer;
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* text) {
    return s_responder.showQuestion && s_responder.showQuestion(caption, text);
}

int32_t InputQuery_GetStringAsync(const char*, const char*, const char*) {
    return -1;
}

int32_t InputQuery_ShowMessageAsync(const char*, const char*) {
    return -1;
}

int32_t InputQuery_ShowQuestionAsync(const char*, const char*) {
    return -1;
}

int32_t InputQuery_GetLoginAsync(const char*, const char*) {
    return -1;
}
