#pragma once

#include <QValidator>

namespace controls {

// Holds an edit control's text to a number of characters (code points, not
// UTF-16 units), cutting what was just typed or pasted, never inside a
// character, as a length limit of the control itself would. A cut is never
// silent: a note at the control says at once how many characters were left out.
class CharLimit : public QValidator {
    Q_OBJECT
public:
    CharLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    int limit() const { return m_limit; }
    State validate(QString& input, int& pos) const override;
    // "12 Zeichen passten nicht mehr in das Feld …"
    static QString cutNote(int leftOut, int limit);

private:
    void tellCut(int leftOut) const;
    int m_limit;
};

} // namespace controls
