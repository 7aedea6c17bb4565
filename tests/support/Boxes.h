#pragma once

#include <QList>
#include <QQueue>
#include <functional>

#include "desktop/MessageBox.h"

// Records every modal box and answers it: with the queued answers first,
// then with the box's default button.
class Boxes {
public:
    Boxes();
    ~Boxes();
    void answerNext(controls::BoxButton button, const QString& typed = {}) { m_answers.enqueue({button, typed}); }
    QList<controls::BoxRequest> shown;
    QStringList texts() const;
    // Runs while a box is "on screen", before it is answered: a user reading it.
    std::function<void(const controls::BoxRequest&)> whileOpen;

private:
    QQueue<controls::BoxAnswer> m_answers;
};
