#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application object: it shows the failure of a user action in the
// error box (each action reports its own, see ActionBoundary); the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;
    void report(std::exception_ptr error);
    // What a refused save whose file or table got a new key leads to: the
    // module of the window asks for the new password (none while there is none).
    void setOnKeyChanged(std::function<void()> reopen) { m_onKeyChanged = std::move(reopen); }

private:
    bool m_waitCursor = false;
    std::function<void()> m_onKeyChanged;
};
