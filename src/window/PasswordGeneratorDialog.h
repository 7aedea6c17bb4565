#pragma once

#include <QDialog>

#include "passwords/PasswordGenerator.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Makes a password from the system's random source as the user asks for it
// and shows how strong it is; "Übernehmen" hands it on. The choices are the
// user's own and kept for the next time.
class PasswordGeneratorDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordGeneratorDialog(QWidget* parent = nullptr);

    QString password() const;
    passwords::PasswordRecipe recipe() const;

signals:
    void taken(const QString& password);

private:
    void makeNew();
    // The user's last recipe, or the default one.
    void loadRecipe();
    void remember() const;

    QSpinBox* m_length;
    QCheckBox* m_upper;
    QCheckBox* m_lower;
    QCheckBox* m_digits;
    QCheckBox* m_symbols;
    QCheckBox* m_noLookAlikes;
    QLineEdit* m_password;
    QLabel* m_strength;
    QPushButton* m_take;
};
