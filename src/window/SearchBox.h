#pragma once

#include <QLineEdit>

// The search box: a plain edit that reports when the user enters it from
// another control of the window (not when the window merely gets active again).
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);

    // Shows at once that no entry begins with the text (light red, and why in
    // the tooltip); the current entry stays.
    void showMatch(bool found);
    bool showsNoMatch() const { return m_noMatch; }

signals:
    void entered();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_noMatch = false;
};
