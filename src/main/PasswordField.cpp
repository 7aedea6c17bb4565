/*
 * Masks a line edit's text as asterisks and says in its tooltip that a double click reveals it.
 */
#include "PasswordField.h"

#include <QLineEdit>

void showAsPassword(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    edit->setToolTip(QStringLiteral("Doppelklick zeigt das Kennwort an"));
}
