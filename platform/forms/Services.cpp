/*
 * Gives form code the application's title, path and version, a clipboard, opening of files and
 * links, ending the process, and a count of beeps. The clipboard, opening and ending each go
 * through a replaceable point. set_clipboard_service swaps the clipboard object, and null restores
 * the Qt one. set_desktop_hook and set_end_hook install functions that, while set, take over
 * Desktop_Open and End_Process completely. These points are module state shared by every caller.
 */
#include "Services.h"

#include "Dialogs.h"
#include "WinSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace forms {

std::string AppObject::Title() const {
    return app_title();
}
void AppObject::Title(const std::string& t) {
    set_app_title(t);
}

// Keeps the part before the last separator: "/opt/app/bin/tool" gives "/opt/app/bin". A name with
// no separator gives ".".
std::string AppObject::Path() const {
    const std::string p = win::ProgramPath();
    const auto slash = p.find_last_of(win::kPathSep);
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string AppObject::EXEName() const {
    return win::ProgramName();
}

void AppObject::SetVersion(const std::string& version) {
    int32_t parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= version.size(); ++i) {
        const size_t dot = version.find('.', start);
        parts[i] = std::atoi(version.substr(start, dot - start).c_str());
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Major = parts[0];
    Minor = parts[1];
    Revision = parts[2];
}

bool AppObject::PrevInstance() const {
    return win::PrevInstance();
}

// A function-local static, built on the first call and shared by every caller after it.
AppObject& App() {
    static AppObject app;
    return app;
}

namespace {

class DesktopClipboard : public ClipboardService {
public:
    void Clear() override {
        if (QClipboard* c = board()) c->clear();
    }
    void SetText(const std::string& t) override {
        if (QClipboard* c = board()) c->setText(QString::fromStdString(t));
    }
    std::string GetText() override {
        QClipboard* c = board();
        return c ? c->text().toStdString() : std::string();
    }
    void SetData(const Picture& p) override {
        if (QClipboard* c = board()) c->setImage(p.image());
    }
    Picture GetData() override {
        QClipboard* c = board();
        // A clipboard without image data gives an empty Picture.
        if (!c || !c->mimeData() || !c->mimeData()->hasImage()) return {};
        return Picture::FromImage(c->image());
    }

private:
    // Without a GUI application this is null, so each clipboard call does nothing or returns an
    // empty result.
    static QClipboard* board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }
};

DesktopClipboard desktop_clipboard;
ClipboardService* clipboard = &desktop_clipboard;

std::function<bool(const std::string&)>& desktop_hook() {
    static std::function<bool(const std::string&)> h;
    return h;
}

std::function<void(int32_t)>& end_hook() {
    static std::function<void(int32_t)> h;
    return h;
}

} // namespace

void set_clipboard_service(ClipboardService* s) {
    clipboard = s ? s : &desktop_clipboard;
}
ClipboardService& Clipboard() {
    return *clipboard;
}

// Percent-encodes text byte by byte with uppercase hex. Letters, digits and -._~ are kept, every
// line break becomes %0D%0A, and every other byte becomes %XX: "a b\r\nc" gives "a%20b%0D%0Ac".
std::string Mail_Encode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // CR LF, CR or LF alone: one line break of the mail.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "%0D%0A";
        } else if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// An installed hook decides alone. Otherwise an existing path is opened as a local file, and other
// text must parse strictly as a URL with a scheme. A bare name such as "readme" that is not an
// existing file returns false.
bool Desktop_Open(const std::string& target) {
    if (desktop_hook()) return desktop_hook()(target);
    const QByteArray bytes = QByteArray::fromStdString(target);
    // A folder or file by its path; anything with a scheme as the link it is.
    if (QFileInfo::exists(QString::fromStdString(target)))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(target)));
    const QUrl url = QUrl::fromEncoded(bytes, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

void set_desktop_hook(std::function<bool(const std::string&)> hook) {
    desktop_hook() = std::move(hook);
}

// With a hook installed the hook runs and this returns, so the caller keeps running. Otherwise
// std::_Exit ends the process without running destructors or atexit handlers.
void End_Process(int32_t code) {
    if (end_hook()) {
        end_hook()(code);
        return;
    }
    // Every file of the program is closed when its operation ends; only the
    // C streams need flushing before the process goes.
    std::fflush(nullptr);
    std::_Exit(code);
}

void set_end_hook(std::function<void(int32_t)> hook) {
    end_hook() = std::move(hook);
}

namespace {
// Counts every Beep call, whether or not a sound plays.
int32_t beeps = 0;
}

void Beep() {
    ++beeps;
    QApplication::beep();
}

int32_t Beeps_Sounded() {
    return beeps;
}

} // namespace forms
