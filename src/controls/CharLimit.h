#pragma once

#include <QValidator>

namespace controls {

// Holds an edit control's text to a number of characters (code points, not
// UTF-16 units), cutting what was just typed or pasted, never inside a
// character, as a length limit of the control itself would.
class CharLimit : public QValidator {
    Q_OBJECT
public:
    CharLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    int limit() const { return m_limit; }
    State validate(QString& input, int& pos) const override;

private:
    int m_limit;
};

} // namespace controls
