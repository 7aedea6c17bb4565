/*
 * Builds a generator dialog whose widgets make up the recipe: each change to the length, a
 * character class or the look-alike option, and each press of Neu, makes a fresh password and
 * rates it. The recipe is read from the user's settings before the signals are connected. It is
 * written back only when the password is taken, so Abbrechen leaves the stored choices unchanged.
 */
#include "window/PasswordGeneratorDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/ActionBoundary.h"
#include "passwords/PasswordStrength.h"
#include "settings/UserPreferences.h"

namespace {

QString strengthText(int score) {
    static const char* const words[] = {"sehr schwach", "schwach", "mittel", "stark", "sehr stark"};
    // The score is printed as given, but clamped to pick the word, so 3 gives "Stärke: 3 von 4
    // (stark)" and a score out of range takes the word at the nearer end.
    return QStringLiteral("Stärke: %1 von 4 (%2)").arg(score).arg(QString::fromUtf8(words[std::clamp(score, 0, 4)]));
}

} // namespace

PasswordGeneratorDialog::PasswordGeneratorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("passwordGenerator"));
    setWindowTitle(QStringLiteral("Kennwort erzeugen"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_length = new QSpinBox(this);
    m_length->setObjectName(QStringLiteral("length"));
    // The spin box clamps any value outside the recipe's bounds, including a stored length, when
    // it is set.
    m_length->setRange(passwords::PasswordRecipe::shortest, passwords::PasswordRecipe::longest);
    form->addRow(QStringLiteral("&Länge:"), m_length);
    const auto box = [this](const char* name, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_upper = box("upper", QStringLiteral("&Großbuchstaben (A–Z)"));
    m_lower = box("lower", QStringLiteral("&Kleinbuchstaben (a–z)"));
    m_digits = box("digits", QStringLiteral("&Ziffern (0–9)"));
    // The doubled ampersand shows one literal "&" rather than marking a shortcut key.
    m_symbols = box("symbols", QStringLiteral("&Sonderzeichen (!#$%&&…)"));
    m_noLookAlikes = box("noLookAlikes", QStringLiteral("Ähnlich aussehende Zeichen &weglassen (I l 1 O 0 o)"));
    layout->addLayout(form);
    for (QCheckBox* b : {m_upper, m_lower, m_digits, m_symbols, m_noLookAlikes})
        layout->addWidget(b);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("generated"));
    m_password->setReadOnly(true);
    m_password->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for a long password; the longest scrolls.
    m_password->setMinimumWidth(m_password->fontMetrics().horizontalAdvance(QString(40, u'W')));
    layout->addWidget(m_password);
    m_strength = new QLabel(this);
    m_strength->setObjectName(QStringLiteral("strength"));
    layout->addWidget(m_strength);

    auto* buttons = new QDialogButtonBox(this);
    auto* again = buttons->addButton(QStringLiteral("&Neu"), QDialogButtonBox::ActionRole);
    again->setObjectName(QStringLiteral("again"));
    m_take = buttons->addButton(QStringLiteral("Ü&bernehmen"), QDialogButtonBox::AcceptRole);
    m_take->setObjectName(QStringLiteral("take"));
    // Enter takes the password.
    m_take->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    // The recipe is loaded before the signals are connected, so filling in the widgets makes no
    // password; the single makeNew at the end makes the first one.
    loadRecipe();

    connect(m_length, &QSpinBox::valueChanged, this, controls::asAction([this] { makeNew(); }));
    for (QCheckBox* b : {m_upper, m_lower, m_digits, m_symbols, m_noLookAlikes})
        connect(b, &QCheckBox::toggled, this, controls::asAction([this] { makeNew(); }));
    connect(again, &QPushButton::clicked, this, controls::asAction([this] { makeNew(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Order: the recipe is stored, then the password is handed on, then the dialog closes.
    connect(m_take, &QPushButton::clicked, this, controls::asAction([this] {
                remember();
                emit taken(m_password->text());
                accept();
            }));
    makeNew();
}

void PasswordGeneratorDialog::loadRecipe() {
    // Each call gets a settings object of its own, and the keys match those remember writes.
    const std::unique_ptr<QSettings> kept = settings::userPreferences();
    kept->beginGroup(QStringLiteral("Generator"));
    const passwords::PasswordRecipe defaults;
    // Missing keys fall back to a default-constructed recipe.
    m_length->setValue(kept->value(QStringLiteral("Laenge"), defaults.length).toInt());
    m_upper->setChecked(kept->value(QStringLiteral("Grossbuchstaben"), defaults.upper).toBool());
    m_lower->setChecked(kept->value(QStringLiteral("Kleinbuchstaben"), defaults.lower).toBool());
    m_digits->setChecked(kept->value(QStringLiteral("Ziffern"), defaults.digits).toBool());
    m_symbols->setChecked(kept->value(QStringLiteral("Sonderzeichen"), defaults.symbols).toBool());
    m_noLookAlikes->setChecked(kept->value(QStringLiteral("OhneAehnliche"), defaults.noLookAlikes).toBool());
}

passwords::PasswordRecipe PasswordGeneratorDialog::recipe() const {
    passwords::PasswordRecipe r;
    r.length = m_length->value();
    r.upper = m_upper->isChecked();
    r.lower = m_lower->isChecked();
    r.digits = m_digits->isChecked();
    r.symbols = m_symbols->isChecked();
    r.noLookAlikes = m_noLookAlikes->isChecked();
    return r;
}

QString PasswordGeneratorDialog::password() const { return m_password->text(); }

void PasswordGeneratorDialog::makeNew() {
    const passwords::PasswordRecipe r = recipe();
    // Without any class there is nothing to make from.
    m_take->setEnabled(r.valid());
    if (!r.valid()) {
        m_password->clear();
        m_strength->setText(QStringLiteral("Mindestens eine Art von Zeichen wählen."));
        return;
    }
    m_password->setText(passwords::generatePassword(r));
    // The rating comes from the text shown, the same string Übernehmen hands on.
    m_strength->setText(strengthText(passwords::passwordScore(m_password->text())));
}

void PasswordGeneratorDialog::remember() const {
    // Reads the widgets as they stand when the password is taken.
    const passwords::PasswordRecipe r = recipe();
    const std::unique_ptr<QSettings> kept = settings::userPreferences();
    kept->beginGroup(QStringLiteral("Generator"));
    kept->setValue(QStringLiteral("Laenge"), r.length);
    kept->setValue(QStringLiteral("Grossbuchstaben"), r.upper);
    kept->setValue(QStringLiteral("Kleinbuchstaben"), r.lower);
    kept->setValue(QStringLiteral("Ziffern"), r.digits);
    kept->setValue(QStringLiteral("Sonderzeichen"), r.symbols);
    kept->setValue(QStringLiteral("OhneAehnliche"), r.noLookAlikes);
}
