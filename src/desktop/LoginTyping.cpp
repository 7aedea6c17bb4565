#include "desktop/LoginTyping.h"

#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <stdexcept>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

struct LoginTyping::X {
    Display* display = nullptr;
    ~X() {
        if (display)
            XCloseDisplay(display);
    }
};

namespace {

// The keysym of a character: Latin-1 as it is, the rest of Unicode as X11 maps it.
KeySym keysymOf(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return KeySym(c);
    return KeySym(0x01000000 + c);
}

QString propertyText(Display* d, ::Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &items, &after,
                           &data) != Success ||
        !data)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
    XFree(data);
    return text;
}

// The older name an X client gives its window: Latin-1, or compound text where Latin-1 does not reach (Xt, Motif).
QString windowName(Display* d, ::Window w) {
    XTextProperty name{};
    if (!XGetWMName(d, w, &name) || !name.value)
        return {};
    QString text;
    if (name.encoding == XA_STRING) {
        text = QString::fromLatin1(reinterpret_cast<const char*>(name.value), int(name.nitems));
    } else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &name, &list, &count) >= Success && list) {
            if (count > 0)
                text = QString::fromUtf8(list[0]);
            XFreeStringList(list);
        }
    }
    XFree(name.value);
    return text;
}

// A window's title; a focus on a child of the window counts as its top window's.
QString titleOf(Display* d, ::Window w) {
    for (::Window at = w; at;) {
        QString title = propertyText(d, at, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
        if (title.isEmpty())
            title = windowName(d, at);
        if (!title.isEmpty())
            return title;
        ::Window root, parent;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, at, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        at = parent == root ? 0 : parent;
    }
    return {};
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Presses keys for characters. A character the layout lacks gets a key of
// its own that has no symbols, for the whole log-in: the window may read a
// key's symbol only after later keys were pressed, so no such key is given
// another character while it may still be read, and all go back to no
// symbols only once the window has had time to read them.
class Keyboard {
public:
    explicit Keyboard(Display* d) : m_d(d) {
        int min = 8, max = 255, per = 0;
        XDisplayKeycodes(d, &min, &max);
        m_shift = XKeysymToKeycode(d, XK_Shift_L);
        m_level3 = XKeysymToKeycode(d, XK_ISO_Level3_Shift);
        KeySym* map = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
        for (int k = max; k >= min && map; --k) {
            bool empty = true;
            for (int i = 0; i < per; ++i)
                empty = empty && map[(k - min) * per + i] == NoSymbol;
            if (empty)
                m_spares.push_back(KeyCode(k));
        }
        if (map)
            XFree(map);
    }
    ~Keyboard() {
        if (m_lent.empty())
            return;
        QThread::msleep(300);
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (const auto& [sym, code] : m_lent)
            XChangeKeyboardMapping(m_d, code, 2, none, 1);
        XSync(m_d, False);
    }

    bool type(KeySym sym) {
        if (const KeyCode code = XKeysymToKeycode(m_d, sym); code && !isLent(code))
            for (int level = 0; level < 4; ++level)
                if (XkbKeycodeToKeysym(m_d, code, 0, level) == sym)
                    return press(code, level & 1, level & 2);
        for (const auto& [lentSym, code] : m_lent)
            if (lentSym == sym)
                return press(code, false, false);
        if (m_spares.empty())
            return false;
        // The oldest key lent is lent anew only when every spare is taken, after a pause for the window to read it.
        KeyCode code;
        if (m_lent.size() < m_spares.size()) {
            code = m_spares[m_lent.size()];
        } else {
            code = m_lent.front().second;
            m_lent.erase(m_lent.begin());
            QThread::msleep(300);
        }
        KeySym both[2] = {sym, sym};
        XChangeKeyboardMapping(m_d, code, 2, both, 1);
        XSync(m_d, False);
        m_lent.emplace_back(sym, code);
        QThread::msleep(20); // the window learns the key's new symbol
        return press(code, false, false);
    }

private:
    bool isLent(KeyCode code) const {
        for (const auto& lent : m_lent)
            if (lent.second == code)
                return true;
        return false;
    }
    bool press(KeyCode code, bool shift, bool level3) {
        if ((shift && !m_shift) || (level3 && !m_level3))
            return false;
        if (shift)
            XTestFakeKeyEvent(m_d, m_shift, True, CurrentTime);
        if (level3)
            XTestFakeKeyEvent(m_d, m_level3, True, CurrentTime);
        XTestFakeKeyEvent(m_d, code, True, CurrentTime);
        XTestFakeKeyEvent(m_d, code, False, CurrentTime);
        if (level3)
            XTestFakeKeyEvent(m_d, m_level3, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_d, m_shift, False, CurrentTime);
        XSync(m_d, False);
        QThread::msleep(2);
        return true;
    }

    Display* m_d;
    KeyCode m_shift = 0, m_level3 = 0;
    std::vector<KeyCode> m_spares;
    std::vector<std::pair<KeySym, KeyCode>> m_lent; // oldest first
};

} // namespace

LoginTyping::LoginTyping(const QByteArray& display) : m_x(std::make_unique<X>()) {
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty()) {
        m_unavailable = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                            ? QStringLiteral("Unter Wayland darf ein Programm nicht in die Fenster anderer Programme "
                                             "tippen. Bitte Benutzername und Kennwort kopieren und einfügen.")
                            : QStringLiteral("Es gibt keinen X-Server, über den das Programm tippen könnte.");
        return;
    }
    m_x->display = XOpenDisplay(name.constData());
    if (!m_x->display) {
        m_unavailable = QStringLiteral("Der X-Server „%1“ ist nicht erreichbar.").arg(QString::fromLocal8Bit(name));
        return;
    }
    int event, error, major, minor;
    try {
        if (!XTestQueryExtension(m_x->display, &event, &error, &major, &minor))
            m_unavailable = QStringLiteral("Der X-Server bietet die Erweiterung XTEST nicht an, über die das "
                                           "Programm tippt. Bitte Benutzername und Kennwort kopieren und einfügen.");
    } catch (const std::runtime_error& e) { // the library is missing
        m_unavailable = QString::fromStdString(e.what());
    }
}

LoginTyping::~LoginTyping() = default;

std::optional<LoginTyping::Window> LoginTyping::activeWindow() const {
    Display* d = m_x->display;
    if (!d || !m_unavailable.isEmpty())
        return std::nullopt;
    ::Window w = 0;
    Atom actual;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                           &actual, &format, &items, &after, &data) == Success &&
        data) {
        if (items == 1)
            w = *reinterpret_cast<::Window*>(data);
        XFree(data);
    }
    if (!w) { // no window manager that says which: the keyboard's focus
        int revert;
        XGetInputFocus(d, &w, &revert);
        if (w == PointerRoot || w == None)
            return std::nullopt;
    }
    auto* previous = XSetErrorHandler(ignoreErrors); // the window may go at any moment
    Window found{w, titleOf(d, w)};
    XSync(d, False);
    XSetErrorHandler(previous);
    return found;
}

bool LoginTyping::typeLogin(const Window& target, const QString& user, const QString& password) {
    Display* d = m_x->display;
    if (!d || !m_unavailable.isEmpty())
        return false;
    auto* previous = XSetErrorHandler(ignoreErrors);
    // Asks the window manager to activate it; without one, the focus is set directly.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target.id;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager: the user asked for it
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(d, target.id);
    XSetInputFocus(d, target.id, RevertToParent, CurrentTime);
    XSync(d, False);
    QThread::msleep(150); // the window takes the keyboard
    const auto now = activeWindow();
    bool typed = now && now->id == target.id;
    if (typed) {
        Keyboard keyboard(d);
        const auto typeText = [&keyboard](const QString& text) {
            bool all = true;
            for (const char32_t c : text.toUcs4())
                all = keyboard.type(keysymOf(c)) && all;
            return all;
        };
        typed = typeText(user) && keyboard.type(XK_Tab) && typeText(password) && keyboard.type(XK_Return);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    return typed;
}

bool titleNamesEntry(const QString& title, const QString& firma, const QString& address) {
    // A site's title rarely carries the legal form or a remark in brackets: "Alpha Bürobedarf – Anmeldung".
    static const QRegularExpression tail(
        QStringLiteral("(\\s*\\([^)]*\\)|,?\\s+(gmbh\\s*&\\s*co\\.?\\s*kg|gmbh|mbh|ag|kg|ohg|e\\.\\s?k\\.|e\\.\\s?v\\.|"
                       "ug(\\s*\\(haftungsbeschränkt\\))?|se|ltd\\.?|inc\\.?))+\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString name = QString(firma).remove(tail).trimmed();
    if (name.size() >= 3 && title.contains(name, Qt::CaseInsensitive))
        return true;
    QString host = QUrl::fromUserInput(address.trimmed()).host();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    return !host.isEmpty() && title.contains(host, Qt::CaseInsensitive);
}
