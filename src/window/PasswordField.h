#pragma once

#include <functional>

class QLineEdit;

namespace controls {
class DbEdit;
}

// A password shown as the window shows it: asterisks until a double click
// reveals it (the double click itself is the field's owner's).
void showAsPassword(QLineEdit* edit);

// While the password is being typed (the field has the focus and the entry is
// being changed), an eye in the field and Strg+Umschalt+K show it in clear and
// hide it again; leaving the field hides it.
void addRevealToggle(controls::DbEdit* edit, std::function<void()> shown = {});
