// The input, question and asynchronous dialogs of the interaction built-ins.
//
// First form: this platform shows none of these dialogs yet; the files-and-dialogs subsystem completes
// them (the modal dialogs, and the asynchronous dialog queue whose answers come back as asynchronous
// dialog events). Until then every modal dialog answers through the responder installed with
// InputQuery_SetResponder (tests install one) and, without one, as if the user cancelled (the question
// dialog: No); the asynchronous dialogs queue nothing and give the request id -1.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct InputQueryResponder {
    // The modal input dialog: true with the entered text in *out for OK, false for Cancel.
    bool (*getString)(const char* caption, const char* prompt, const char* defaultText, std::string* out) = nullptr;
    // The modal yes/no dialog: true for Yes.
    bool (*showQuestion)(const char* caption, const char* text) = nullptr;
};
// Installs the responder (a copy); a default-constructed one removes it.
void InputQuery_SetResponder(const InputQueryResponder& responder);

// The modal input dialog: true with the entered text in *out on OK; false, *out untouched, on Cancel.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out);
// The modal yes/no dialog: true for Yes.
bool InputQuery_ShowQuestion(const char* caption, const char* text);

// The asynchronous dialogs: the request id their dialog event will carry.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* text);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);
