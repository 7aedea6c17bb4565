#pragma once

#include <QApplication>

#include <exception>

// The application object: it shows the failure of a user action in the
// error box (each action reports its own, see ActionBoundary); the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;
    static void report(std::exception_ptr error);

private:
    bool m_waitCursor = false;
};
