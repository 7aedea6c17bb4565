#pragma once

class QLineEdit;

// A password shown as the window shows it: asterisks until a double click
// reveals it (the double click itself is the field's owner's).
void showAsPassword(QLineEdit* edit);
