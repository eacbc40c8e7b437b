#include "engine/library/input_query.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/platform/message_box.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"

namespace {

InputQueryResponder s_responder;

class DialogRequest final : public AsyncRequest {
public:
    DialogRequest(InputQueryKind k, Completion completionFn, const char* a, const char* b, const char* c)
        : AsyncRequest(nullptr, 0, completionFn, nullptr, nullptr, false), kind(k), first(a ? a : ""),
          second(b ? b : ""), third(c ? c : "") {}
    InputQueryKind kind;
    std::string first;  // caption; a login's default user name
    std::string second; // prompt or text; a login's default password
    std::string third;  // an input's default answer
};

std::deque<DialogRequest*> g_Queue; // oldest first
int32_t g_OnScreen = -1;            // the request id of the dialog shown, -1 for none

// ---- The system's dialogs: SDL's boxes for questions and messages, else zenity, else kdialog ----------------------------------------------------

bool HaveDisplay() {
    return !g_Settings.headless && Platform_DisplayNamed();
}

// Runs one helper: nothing when it could not be run; else whether it answered OK and its output line.
std::optional<std::pair<bool, std::string>> RunHelper(const std::vector<std::string>& argv) {
    std::string output;
    int status = -1;
    if (!Platform_SpawnAndCapture(argv, &output, &status) || (status != 0 && status != 1)) return std::nullopt;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return std::make_pair(status == 0, output);
}

std::pair<bool, std::string> SystemDialog(InputQueryKind kind, const char* caption, const char* text,
                                          const char* defaultText) {
    if (!HaveDisplay()) return {false, ""};
    // Questions and messages are SDL's own boxes; the helpers stand in where SDL cannot show one.
    if (kind == kQueryQuestion || kind == kQueryMessage) {
        const BoxAnswer box = kind == kQueryQuestion ? Platform_AskQuestionBox(caption, text)
                                                     : Platform_ShowInformationBox(caption, text);
        if (box != BoxAnswer::Unavailable) return {box == BoxAnswer::Yes, ""};
    }
    const std::string title = caption ? caption : "";
    std::vector<std::vector<std::string>> tries;
    switch (kind) {
    case kQueryInput:
        tries = {{"zenity", "--entry", "--title", title, "--text", text, "--entry-text", defaultText},
                 {"kdialog", "--title", title, "--inputbox", text, defaultText}};
        break;
    case kQueryQuestion:
        tries = {{"zenity", "--question", "--title", title, "--text", text},
                 {"kdialog", "--title", title, "--yesno", text}};
        break;
    case kQueryMessage:
        tries = {{"zenity", "--info", "--title", title, "--text", text},
                 {"kdialog", "--title", title, "--msgbox", text}};
        break;
    case kQueryLogin:
        // zenity prints "user|password"; kdialog has no such form.
        tries = {{"zenity", "--password", "--username", "--title", "Login"}};
        break;
    }
    for (const auto& argv : tries)
        if (auto answer = RunHelper(argv)) return *answer;
    DebugConsole->Output("no dialog is available (zenity or kdialog is needed)\n");
    return {false, ""};
}

// ---- The queue -----------------------------------------------------------------------------------

// Fills the record of the dialog on screen with its answer (status, data block) and finishes it.
void Finish(int32_t code, const std::string& text, int32_t received) {
    struct Fill {
        int32_t id;
        int32_t code;
        const std::string* text;
        int32_t received;
    } fill{g_OnScreen, code, &text, received};
    g_OnScreen = -1;
    AsyncRequest_ForEach(
        [](AsyncRequest* request, void* user) {
            const auto* f = static_cast<Fill*>(user);
            if (request->id != f->id || request->state.load() == kRequestFinished) return;
            const size_t size = f->text->size() + 1;
            auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
            std::memcpy(block, f->text->c_str(), size);
            MemoryManager_Free(request->data);
            request->data = block;
            request->capacity = static_cast<int32_t>(size);
            request->received = f->received;
            request->status = f->code;
            request->state = kRequestFinished;
        },
        &fill);
}

void ShowNext();

void ShowOnScreen(DialogRequest* request) {
    g_OnScreen = request->id;
    if (s_responder.showAsync) {
        s_responder.showAsync(request->kind, request->first.c_str(), request->second.c_str(), request->third.c_str());
        return;
    }
    if (request->kind == kQueryLogin) {
        const auto [ok, text] = SystemDialog(kQueryLogin, "Login", "", "");
        const size_t bar = text.find('|');
        InputQuery_AnswerLogin(ok, text.substr(0, bar).c_str(), bar == std::string::npos ? "" : text.c_str() + bar + 1);
        return;
    }
    const auto [ok, text] =
        SystemDialog(request->kind, request->first.c_str(), request->second.c_str(), request->third.c_str());
    InputQuery_Answer(ok, text.c_str());
}

void ShowNext() {
    if (g_OnScreen >= 0 || g_Queue.empty()) return;
    ShowOnScreen(g_Queue.front());
}

// Takes the record out of the dialog queue and shows the next one.
void Unqueue(const AsyncRequest* request) {
    for (auto it = g_Queue.begin(); it != g_Queue.end(); ++it) {
        if (*it == request) {
            g_Queue.erase(it);
            break;
        }
    }
    ShowNext();
}

std::string ReceivedText(const AsyncRequest* request) {
    const int32_t received = request->received.load();
    if (!request->data || received <= 0) return "";
    return std::string(reinterpret_cast<const char*>(request->data),
                       strnlen(reinterpret_cast<const char*>(request->data), static_cast<size_t>(received)));
}

int32_t InputResult(AsyncRequest* request, void*, int32_t* mapOut) {
    const std::string text = ReceivedText(request);
    const DsMapPair pairs[] = {
        {"id", static_cast<double>(request->id), nullptr},
        {"result", 0, text.c_str()},
        {"value", std::atof(text.c_str()), nullptr},
        {"status", static_cast<double>(request->status.load()), nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(4, pairs);
    Unqueue(request);
    return kAsyncDialog;
}

int32_t MessageResult(AsyncRequest* request, void*, int32_t* mapOut) {
    const DsMapPair pairs[] = {
        {"id", static_cast<double>(request->id), nullptr},
        {"status", 1, nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(2, pairs);
    Unqueue(request);
    return kAsyncDialog;
}

int32_t LoginResult(AsyncRequest* request, void*, int32_t* mapOut) {
    // The block holds the user name, its terminator, then the password and its terminator.
    const auto* text = reinterpret_cast<const char*>(request->data);
    const size_t size = text ? static_cast<size_t>(request->capacity) : 0;
    const size_t n = static_cast<size_t>(std::max(request->received.load(), 0));
    const std::string user = text ? std::string(text, strnlen(text, std::min(n, size))) : "";
    std::string password;
    if (text) {
        const size_t at = strnlen(text, size) + 1;
        if (at < size) password.assign(text + at, strnlen(text + at, size - at));
    }
    const DsMapPair pairs[] = {
        {"id", static_cast<double>(request->id), nullptr},
        {"username", 0, user.c_str()},
        {"password", 0, password.c_str()},
        {"status", static_cast<double>(request->status.load()), nullptr},
    };
    *mapOut = DsMap_CreateFromPairs(4, pairs);
    Unqueue(request);
    return kAsyncDialog;
}

int32_t Queue(InputQueryKind kind, AsyncRequest::Completion completion, const char* a, const char* b, const char* c) {
    auto* request = new DialogRequest(kind, completion, a, b, c);
    g_Queue.push_back(request);
    ShowNext();
    return request->id;
}

DialogRequest* OnScreen() {
    for (DialogRequest* request : g_Queue)
        if (request->id == g_OnScreen) return request;
    return nullptr;
}

} // namespace

void InputQuery_SetResponder(const InputQueryResponder& responder) {
    s_responder = responder;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    std::string answer;
    bool ok;
    if (s_responder.getString) {
        ok = s_responder.getString(caption, prompt, defaultText, &answer);
    } else {
        const auto result = SystemDialog(kQueryInput, caption, prompt, defaultText ? defaultText : "");
        ok = result.first;
        answer = result.second;
    }
    if (!ok) return false;
    if (out) *out = answer;
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* text) {
    if (s_responder.showQuestion) return s_responder.showQuestion(caption, text);
    if (s_responder.getString || s_responder.showAsync) return false;
    return SystemDialog(kQueryQuestion, caption, text, "").first;
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    return Queue(kQueryInput, InputResult, caption, prompt, defaultText);
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* text) {
    return Queue(kQueryMessage, MessageResult, caption, text, nullptr);
}

int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* text) {
    return Queue(kQueryQuestion, InputResult, caption, text, nullptr);
}

int32_t InputQuery_GetLoginAsync(const char* userName, const char* password) {
    return Queue(kQueryLogin, LoginResult, userName, password, nullptr);
}

void InputQuery_Answer(bool ok, const char* text) {
    const DialogRequest* request = OnScreen();
    if (!request) return;
    std::string answer;
    switch (request->kind) {
    case kQueryQuestion:
        answer = ok ? "1" : "";
        DebugConsole->Output(ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        break;
    case kQueryMessage: answer = "OK"; ok = true; break;
    default: answer = ok && text ? text : ""; break;
    }
    Finish(ok ? 1 : 0, answer, static_cast<int32_t>(answer.size() + 1));
}

void InputQuery_AnswerLogin(bool ok, const char* userName, const char* password) {
    const DialogRequest* request = OnScreen();
    if (!request) return;
    const std::string user = ok && userName ? userName : "";
    std::string block = user;
    block.push_back('\0');
    if (ok && password) block += password;
    const int32_t n = static_cast<int32_t>(user.size());
    // Status n + 1 after OK with a user name, 0 otherwise; received holds the user name's length.
    Finish(n == 0 ? 0 : n + 1, block, n);
}

int32_t InputQuery_Pending() {
    return static_cast<int32_t>(g_Queue.size());
}

void InputQuery_Reset() {
    g_Queue.clear();
    g_OnScreen = -1;
}
