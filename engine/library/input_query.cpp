#include "engine/library/input_query.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/settings.h"
#include "engine/base/utf8.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/platform/dialog_window.h"
#include "engine/platform/message_box.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"

namespace {

InputQueryResponder s_responder;
std::vector<DialogProgram> s_programs; // empty: zenity, then kdialog

void PollSystemDialog(AsyncRequest* request);

// A default or entered text as the dialogs hold it: at most kInputQueryTextMostBytes bytes, cut
// between characters.
std::string CutText(const char* text) {
    if (!text) return {};
    return std::string(text, Utf8_CutLength(text, std::strlen(text), kInputQueryTextMostBytes));
}
static_assert(kInputQueryTextMostBytes == kDialogEntryMostBytes, "the dialog window holds as much");

class DialogRequest final : public AsyncRequest {
public:
    DialogRequest(InputQueryKind k, Completion completionFn, const char* a, const char* b, const char* c)
        : AsyncRequest(nullptr, 0, completionFn, nullptr, nullptr, false), kind(k), first(a ? a : ""),
          second(b ? b : ""), third(c ? c : "") {
        step = PollSystemDialog;
        // The default texts: an input's default answer, a login's user name and password.
        if (kind == kQueryLogin) {
            first = CutText(first.c_str());
            second = CutText(second.c_str());
        } else {
            third = CutText(third.c_str());
        }
    }
    InputQueryKind kind;
    std::string first;  // caption; a login's default user name
    std::string second; // prompt or text; a login's default password
    std::string third;  // an input's default answer
    bool shown = false; // it is (or was, until its answer is delivered) the dialog on screen
};

std::deque<DialogRequest*> g_Queue; // oldest first
int32_t g_OnScreen = -1;            // the request id of the dialog shown and not yet answered; -1 for none
DialogRequest* OnScreen();

// ---- The system's dialogs: zenity or kdialog (SDL's boxes and our own window where neither can be had)

bool HaveDisplay() {
    return !g_Settings.headless && Platform_DisplayNamed();
}

const std::vector<DialogProgram>& Programs() {
    static const std::vector<DialogProgram> kSystem = {{"zenity", DialogProgramStyle::Zenity},
                                                       {"kdialog", DialogProgramStyle::KDialog}};
    return s_programs.empty() ? kSystem : s_programs;
}

// What a dialog program is asked to show.
enum class Ask { Input, Question, Message };

constexpr const char* kLoginTitle = "Login";

// The argument vector that makes the program show the dialog. Every text is one argument of its own:
// zenity's in the --option=text form and kdialog's as option values or after "--", so that a text
// starting with '-' stays a text.
std::vector<std::string> Arguments(const DialogProgram& program, Ask ask, const std::string& title,
                                   const std::string& text, const std::string& defaultText) {
    if (program.style == DialogProgramStyle::Zenity) {
        switch (ask) {
        case Ask::Input:
            return {program.path, "--entry", "--title=" + title, "--text=" + text, "--entry-text=" + defaultText};
        case Ask::Question: return {program.path, "--question", "--title=" + title, "--text=" + text};
        case Ask::Message: return {program.path, "--info", "--title=" + title, "--text=" + text};
        }
    }
    switch (ask) {
    case Ask::Input: return {program.path, "--title", title, "--inputbox", text, "--", defaultText};
    case Ask::Question: return {program.path, "--title", title, "--yesno", text};
    case Ask::Message: return {program.path, "--title", title, "--msgbox", text};
    }
    return {};
}

// The entered text: the program's output without its line end.
std::string AnswerText(std::string output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// A program's exit status 0 is OK (Yes), 1 Cancel (No); anything else means it could not show the
// dialog, and the next program is tried.
bool Answered(int status) { return status == 0 || status == 1; }

void NoDialog() { DebugConsole->Output("no dialog can be shown (no display, or no window can be made)\n"); }

// What a shown dialog answered: OK (Yes) or not, and the entered text.
struct Shown {
    bool ok = false;
    std::string text;
};

// The modal dialogs: the program runs and the game waits for it; where none can be run, the dialog
// window of our own (dialog_window.h). Nothing when no dialog can be shown at all.
std::optional<Shown> SystemDialog(Ask ask, const char* caption, const char* text, const char* defaultText) {
    if (!HaveDisplay()) return std::nullopt;
    // Questions and messages are SDL's own boxes; the programs stand in where SDL cannot show one.
    if (ask == Ask::Question || ask == Ask::Message) {
        const BoxAnswer box = ask == Ask::Question ? Platform_AskQuestionBox(caption, text)
                                                   : Platform_ShowInformationBox(caption, text);
        if (box != BoxAnswer::Unavailable) return Shown{box == BoxAnswer::Yes, ""};
    }
    for (const DialogProgram& program : Programs()) {
        std::string output;
        int status = -1;
        if (Platform_SpawnAndCapture(Arguments(program, ask, caption ? caption : "", text ? text : "",
                                               defaultText ? defaultText : ""),
                                     &output, &status) &&
            Answered(status))
            return Shown{status == 0, AnswerText(output)};
    }
    DialogWindowContent content;
    content.kind = ask == Ask::Question ? DialogWindowKind::Question
                   : ask == Ask::Message ? DialogWindowKind::Message
                                         : DialogWindowKind::Input;
    content.title = caption ? caption : "";
    content.text = text ? text : "";
    content.entry = defaultText ? defaultText : "";
    if (const std::optional<DialogWindowAnswer> answer = DialogWindow_RunModal(content))
        return Shown{answer->ok, answer->entry};
    NoDialog();
    return std::nullopt;
}

// The asynchronous dialog on screen through the system: the program showing it, polled by the dialog
// request's step at every drain while the game runs on.
struct SystemRun {
    int32_t id = -1; // the request's
    Ask ask = Ask::Input;
    std::string title, text, defaultText;
    size_t next = 0; // the next program to try (index into Programs())
    SpawnedProgram process;
};
std::unique_ptr<SystemRun> g_Run;

// Starts the first program from run.next on that shows the dialog; false when none starts.
bool StartProgram(SystemRun& run) {
    const std::vector<DialogProgram>& programs = Programs();
    while (run.next < programs.size()) {
        const DialogProgram& program = programs[run.next++];
        if (run.process.Start(Arguments(program, run.ask, run.title, run.text, run.defaultText))) return true;
    }
    return false;
}

void AnswerCancelled(InputQueryKind kind) {
    if (kind == kQueryLogin) InputQuery_AnswerLogin(false, "", "");
    else InputQuery_Answer(false, "");
}

// The answer of our own dialog window to the dialog on screen.
void WindowAnswered(const DialogWindowAnswer& answer, void*) {
    const DialogRequest* request = OnScreen();
    if (!request) return;
    if (request->kind == kQueryLogin)
        InputQuery_AnswerLogin(answer.ok, answer.entry.c_str(), answer.password.c_str());
    else
        InputQuery_Answer(answer.ok, answer.entry.c_str());
}

// Our own dialog window shows the dialog beside the game (a login always, the others where no program
// could show them); without one it counts as cancelled.
void ShowOwnWindow(const DialogRequest* request) {
    DialogWindowContent content;
    switch (request->kind) {
    case kQueryInput:
        content.kind = DialogWindowKind::Input;
        content.entry = request->third;
        break;
    case kQueryQuestion: content.kind = DialogWindowKind::Question; break;
    case kQueryMessage: content.kind = DialogWindowKind::Message; break;
    case kQueryLogin:
        content.kind = DialogWindowKind::Login;
        content.title = kLoginTitle;
        content.entry = request->first;
        content.password = request->second;
        break;
    }
    if (request->kind != kQueryLogin) {
        content.title = request->first;
        content.text = request->second;
    }
    if (DialogWindow_Open(content, WindowAnswered, nullptr)) return;
    NoDialog();
    AnswerCancelled(request->kind);
}

void ShowThroughSystem(const DialogRequest* request) {
    if (!HaveDisplay()) {
        AnswerCancelled(request->kind);
        return;
    }
    // A login is one form with both boxes and both defaults filled in: no dialog program shows that
    // without the default password on its command line, which every user of the machine can read.
    if (request->kind == kQueryLogin) {
        ShowOwnWindow(request);
        return;
    }
    auto run = std::make_unique<SystemRun>();
    run->id = request->id;
    switch (request->kind) {
    case kQueryInput:
        run->ask = Ask::Input;
        run->title = request->first;
        run->text = request->second;
        run->defaultText = request->third;
        break;
    case kQueryQuestion:
    case kQueryMessage:
        run->ask = request->kind == kQueryQuestion ? Ask::Question : Ask::Message;
        run->title = request->first;
        run->text = request->second;
        break;
    case kQueryLogin: break; // shown above
    }
    if (!StartProgram(*run)) {
        ShowOwnWindow(request);
        return;
    }
    g_Run = std::move(run);
}

// The dialog request's step: once the program on screen has ended, its answer (or the next program).
void PollSystemDialog(AsyncRequest* request) {
    if (!g_Run || g_Run->id != request->id || !g_Run->process.Poll()) return;
    SystemRun& run = *g_Run;
    const int status = run.process.ExitStatus();
    if (!Answered(status)) {
        if (StartProgram(run)) return;
        g_Run.reset();
        ShowOwnWindow(static_cast<const DialogRequest*>(request));
        return;
    }
    InputQuery_Answer(status == 0, AnswerText(run.process.Output()).c_str());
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
    g_Run.reset();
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

// Shows the oldest dialog unless it is shown already: an answered one stays in front, holding the
// others back, until its event has been delivered.
void ShowNext() {
    if (g_Queue.empty() || g_Queue.front()->shown) return;
    DialogRequest* request = g_Queue.front();
    request->shown = true;
    g_OnScreen = request->id;
    if (s_responder.showAsync) {
        s_responder.showAsync(request->kind, request->first.c_str(), request->second.c_str(), request->third.c_str());
        return;
    }
    ShowThroughSystem(request);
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

void InputQuery_SetDialogPrograms(const std::vector<DialogProgram>& programs) {
    s_programs = programs;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out) {
    const std::string shownDefault = CutText(defaultText);
    std::string answer;
    bool ok;
    if (s_responder.getString) {
        ok = s_responder.getString(caption, prompt, shownDefault.c_str(), &answer);
    } else if (const std::optional<Shown> shown =
                   SystemDialog(Ask::Input, caption, prompt, shownDefault.c_str())) {
        ok = shown->ok;
        answer = shown->text;
    } else {
        // A dialog that cannot be shown counts as OK: the answer is the default text.
        ok = true;
        answer = shownDefault;
    }
    if (!ok) return false;
    if (out) *out = CutText(answer.c_str());
    return true;
}

bool InputQuery_ShowQuestion(const char* caption, const char* text) {
    if (s_responder.showQuestion) return s_responder.showQuestion(caption, text);
    if (s_responder.getString || s_responder.showAsync) return false;
    // A question that cannot be shown counts as No: Yes would answer what the player never saw.
    const std::optional<Shown> shown = SystemDialog(Ask::Question, caption, text, "");
    return shown && shown->ok;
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
    default: answer = ok ? CutText(text) : ""; break;
    }
    Finish(ok ? 1 : 0, answer, static_cast<int32_t>(answer.size() + 1));
}

void InputQuery_AnswerLogin(bool ok, const char* userName, const char* password) {
    const DialogRequest* request = OnScreen();
    if (!request) return;
    const std::string user = ok ? CutText(userName) : "";
    std::string block = user;
    block.push_back('\0');
    if (ok) block += CutText(password);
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
    g_Run.reset();
    DialogWindow_Close();
}
