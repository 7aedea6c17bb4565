#pragma once

#include <QtTest>

#include "Boxes.h"
#include "TestModule.h"
#include "app/Application.h"
#include "window/Tfmain.h"

// The main window on a fresh database, shown and active, every box recorded;
// laid out as on a first start, whatever an earlier window remembered.
struct WindowFixture {
    explicit WindowFixture(const QList<QStringList>& rows = {});
    WindowFixture(std::initializer_list<QStringList> rows) : WindowFixture(QList<QStringList>(rows)) {}
    ~WindowFixture();

    Boxes boxes;
    std::unique_ptr<Tfmain> window;
    TestModule module;

    dataset::DaoTable& table() const { return module.table(); }
    void type(QWidget* w, const QString& text) const;
};

// Runs a test object under the program's application object, so failures
// raised in event handlers reach its error box as in the program. What a
// window remembers for its user goes to a folder of the test's own.
#define LIEFERANTEN_GUI_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char** argv) {                                                                                  \
        QTemporaryDir preferences;                                                                                     \
        qputenv("XDG_CONFIG_HOME", preferences.path().toUtf8());                                                       \
        Application app(argc, argv);                                                                                   \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
