/*
 * Installs, for the object's lifetime, an answerer that logs each box, runs whileOpen, then
 * answers from the queue or with the default button.
 */
#include "Boxes.h"

Boxes::Boxes() {
    controls::MessageBoxes::setAnswerer([this](const controls::BoxRequest& r) {
        shown << r;
        if (whileOpen)
            whileOpen(r);
        return m_answers.isEmpty() ? controls::BoxAnswer(r.defaultButton) : m_answers.dequeue();
    });
}

Boxes::~Boxes() { controls::MessageBoxes::setAnswerer({}); }

QStringList Boxes::texts() const {
    QStringList out;
    for (const auto& r : shown)
        out << r.text;
    return out;
}
