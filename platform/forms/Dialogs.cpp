/*
 * Routes every message box, input box and file dialog through one replaceable DialogService. With
 * no service set, a headless one answers each message box with its default button and each input
 * box with no input. The public calls run the service inside as_modal, which releases held keys
 * before and after the box. MsgBox and InputBoxEx also put the application title in place of an
 * empty title. ScriptedDialogs records each box it is asked for and pops queued answers, falling
 * back to the default answers once a queue runs dry.
 */
#include "Dialogs.h"

#include "KeyState.h"

namespace forms {

namespace {

// Shows nothing: a message box gets DefaultButtonResult of its buttons, and an input box gets
// std::nullopt, which reads as a cancel.
class HeadlessDialogs : public DialogService {
public:
    int32_t msg_box(const std::string&, int32_t buttons, const std::string&) override {
        return DefaultButtonResult(buttons);
    }
    std::optional<std::string> input_box(const std::string&, const std::string&,
                                         const std::string&) override {
        return std::nullopt;
    }
};

HeadlessDialogs headless;
// Never null, because set_dialog_service maps nullptr back to the headless service.
DialogService* current = &headless;
std::string title;

// A box is a modal window: whatever keys were held when it came up are
// released into it, and those it took are released when it goes.
template <class F> auto as_modal(F&& show) {
    win::release_table();
    // The answer keeps show's own type: int32_t for a message box, an optional string for an input
    // box or file dialog.
    auto answer = show();
    win::release_table();
    return answer;
}

} // namespace

void set_dialog_service(DialogService* s) {
    // Passing nullptr restores the headless service, so the calls below can always dereference
    // current.
    current = s ? s : &headless;
}
DialogService& dialog_service() {
    return *current;
}
const std::string& app_title() {
    return title;
}
void set_app_title(const std::string& t) {
    title = t;
}

int32_t MsgBox(const std::string& prompt, int32_t buttons, const std::string& t) {
    // An empty title t is replaced by the title given to set_app_title.
    return as_modal([&] { return current->msg_box(prompt, buttons, t.empty() ? title : t); });
}

std::string InputBox(const std::string& prompt, const std::string& t, const std::string& def) {
    // A cancelled box (nullopt) and an empty answer both come back as an empty string here;
    // InputBoxEx tells them apart.
    return InputBoxEx(prompt, t, def).value_or(std::string());
}

std::optional<std::string> InputBoxEx(const std::string& prompt, const std::string& t,
                                      const std::string& def) {
    return as_modal([&] { return current->input_box(prompt, t.empty() ? title : t, def); });
}

int32_t DefaultButtonResult(int32_t buttons) {
    // set is the low three bits and picks the table row; which comes from bits 8 to 11 and picks
    // the column. For example, 0x204 gives set 4 and which 2, so table[4][2] is vbNo.
    const int32_t set = buttons & 7;
    const int32_t which = (buttons & 0xF00) / 256; // 0, 1 or 2
    static const int32_t table[6][3] = {
        {vbOK, vbOK, vbOK},      {vbOK, vbCancel, vbCancel}, {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel}, {vbYes, vbNo, vbNo},        {vbRetry, vbCancel, vbCancel},
    };
    // Rows stop at 5, so set 6 or 7 answers vbOK. A which of 3 or more reads as column 0, so 0x303
    // answers vbYes.
    if (set > 5) return vbOK;
    return table[set][which > 2 ? 0 : which];
}

int32_t ScriptedDialogs::msg_box(const std::string& prompt, int32_t buttons, const std::string& t) {
    // The box is recorded before it is answered, so shown holds every box even after the answers
    // run out.
    shown.push_back(Shown{false, prompt, t, {}, buttons});
    if (msg_answers.empty()) return DefaultButtonResult(buttons);
    const int32_t r = msg_answers.front();
    msg_answers.pop_front();
    return r;
}

std::optional<std::string> ScriptedDialogs::input_box(const std::string& prompt, const std::string& t,
                                                      const std::string& def) {
    // An input box has no buttons, so it records 0 for them and keeps its default text instead.
    shown.push_back(Shown{true, prompt, t, def, 0});
    // With no scripted answer left, the box behaves as if cancelled, as the headless service does.
    if (input_answers.empty()) return std::nullopt;
    auto r = input_answers.front();
    input_answers.pop_front();
    return r;
}

std::optional<std::string> ScriptedDialogs::file_dialog(const FileDialogRequest& request) {
    // Each request is kept whole, so a test can inspect what the dialog was asked for.
    files_shown.push_back(request);
    if (file_answers.empty()) return std::nullopt;
    auto r = file_answers.front();
    file_answers.pop_front();
    return r;
}

std::optional<std::string> FileDialog(const FileDialogRequest& request) {
    return as_modal([&] { return current->file_dialog(request); });
}

std::vector<std::string> ScriptedDialogs::prompts() const {
    std::vector<std::string> p;
    // Only message-box prompts are listed, in the order shown; input boxes are skipped.
    for (const auto& s : shown)
        if (!s.input) p.push_back(s.prompt);
    return p;
}

} // namespace forms
