/*
 * Lists the profile's certifications through the shared entry-list tab. That tab is set up with
 * the certifications provider, the repository's upsert and delete, and a dialog factory.
 * `CertificationDialog` edits or adds one entry and hands the built entry to the tab's save
 * callback. `makeTile` draws each entry as a card with its dates and its actions.
 */
#include "screens/profile/certifications_tab.h"

#include "providers/profile_providers.h"
#include "repositories/repository_support.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

// A given entry means edit, and its title and fields are filled from it; with none, the dialog
// adds a new certification.
class CertificationDialog : public EntryDialog {
public:
    using Save = EntryListTab<Certification>::Save;

    CertificationDialog(kit::ui::DialogHandle<bool> handle, std::optional<Certification> entry, Save onSave)
        : EntryDialog(std::move(handle), QStringLiteral("certification"),
                      entry ? QStringLiteral("Edit Certification") : QStringLiteral("Add Certification"),
                      entry.has_value())
        , m_entry(std::move(entry))
        , m_onSave(std::move(onSave))
        , m_newId(repository::newRowId()) {
        QWidget* f = formWidget();
        m_name =
            formTextField(QStringLiteral("certNameField"), QStringLiteral("Certification Name *"), {}, {}, f);
        form()->addWidget(m_name.box);
        m_issuer = formTextField(QStringLiteral("certIssuerField"), QStringLiteral("Issuing Organization *"),
                                 QStringLiteral("e.g. Google, AWS, PMI"), {}, f);
        form()->addWidget(m_issuer.box);
        auto* dates = new QHBoxLayout;
        dates->setSpacing(12);
        m_earnedButton = new DatePickerButton(QStringLiteral("Date Earned"), f);
        m_earnedButton->setObjectName(QStringLiteral("certEarnedDate"));
        m_expiryButton = new DatePickerButton(QStringLiteral("Expiry Date"), f);
        m_expiryButton->setObjectName(QStringLiteral("certExpiryDate"));
        dates->addWidget(m_earnedButton, 1);
        dates->addWidget(m_expiryButton, 1);
        form()->addLayout(dates);
        m_url = formTextField(QStringLiteral("certUrlField"), QStringLiteral("Credential URL"),
                              QStringLiteral("https://..."), QStringLiteral("link"), f);
        m_url.edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        form()->addWidget(m_url.box);
        finishForm();
        // The dates are copied from the entry, so the date pickers open on the stored days.
        if (m_entry) {
            m_name.edit->setText(m_entry->name);
            m_issuer.edit->setText(m_entry->issuer.value_or(QString()));
            m_url.edit->setText(m_entry->url.value_or(QString()));
            m_earned = m_entry->dateEarned;
            m_expiry = m_entry->expiryDate;
        }
        m_earnedButton->setOnTap([this] { pickDate(true); });
        m_expiryButton->setOnTap([this] { pickDate(false); });
        presentDates();
    }

private:
    void presentDates() {
        m_earnedButton->setValue(dateButtonText(m_earned));
        m_expiryButton->setValue(dateButtonText(m_expiry));
    }

    // The picker opens on the current value, or today if there is none. It allows 1950 up to 2050,
    // and a picked day replaces the value and refreshes both buttons.
    void pickDate(bool earned) {
        const QDate initial = (earned ? m_earned : m_expiry).value_or(QDate::currentDate());
        pickDialogDate(this, initial, QDate(1950, 1, 1), QDate(2050, 1, 1), [this, earned](QDate day) {
            (earned ? m_earned : m_expiry) = day;
            presentDates();
        });
    }

    // Each field's error is set or cleared on every try, so errors from an earlier attempt go away
    // once fixed. Focus goes to the first failing field, in the order name, issuer, URL.
    QCoro::Task<void> save() override {
        const bool nameOk = !m_name.text().trimmed().isEmpty();
        const bool issuerOk = !m_issuer.text().trimmed().isEmpty();
        const QString url = m_url.text().trimmed();
        // An empty URL passes; any other URL must start with "http".
        const bool urlOk = url.isEmpty() || url.startsWith(QLatin1String("http"));
        m_name.setError(nameOk ? QString() : QStringLiteral("Name is required"));
        m_issuer.setError(issuerOk ? QString() : QStringLiteral("Issuer is required"));
        m_url.setError(urlOk ? QString() : QStringLiteral("Enter a valid URL"));
        if (!nameOk || !issuerOk || !urlOk) {
            revealField(!nameOk ? m_name.edit : !issuerOk ? m_issuer.edit : m_url.edit);
            co_return;
        }
        Certification entry;
        // An edit keeps the entry's id; a new entry uses the id made when the dialog was built.
        entry.id = m_entry ? m_entry->id : m_newId;
        entry.name = m_name.text().trimmed();
        entry.issuer = m_issuer.text().trimmed();
        entry.dateEarned = m_earned;
        entry.expiryDate = m_expiry;
        entry.url = trimmedOrNone(url);
        // The write holds its own copies of the callback and the entry, so it does not read this
        // dialog's fields.
        Save onSave = m_onSave;
        std::function<QCoro::Task<void>()> write = [onSave, entry] { return onSave(entry); };
        co_await runSave(std::move(write));
    }

    std::optional<Certification> m_entry;
    Save m_onSave;
    // A new entry keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_name;
    FormTextField m_issuer;
    FormTextField m_url;
    DatePickerButton* m_earnedButton;
    DatePickerButton* m_expiryButton;
    std::optional<QDate> m_earned;
    std::optional<QDate> m_expiry;
};

} // namespace

CertificationsTab::CertificationsTab(QWidget* parent)
    : EntryListTab({.name = QStringLiteral("certifications"),
                    .empty = {QStringLiteral("verified"), QStringLiteral("No certifications added"),
                              QStringLiteral("Add professional certifications and credentials.")},
                    .provider = &certificationsProvider,
                    .upsert = &ProfileRepository::upsertCertification,
                    .remove = &ProfileRepository::deleteCertification,
                    .deleteQuestion = QStringLiteral("Delete this certification?"),
                    .makeDialog = dialogOf<CertificationDialog>(),
                    .dialogWork = QStringLiteral("Certification dialog")},
                   parent) {}

// The icon is pinned to the top left, the text fills a column in the middle, and the entry's
// actions sit at the top right.
QWidget* CertificationsTab::makeTile(const Certification& entry) {
    auto* card = new EntryCard(QStringLiteral("certificationTile"));
    auto* outer = static_cast<QHBoxLayout*>(card->layout());
    outer->addWidget(
        new EntryIcon(QStringLiteral("verified"), VorlinColors::infoToken, VorlinColors::onAccentToken, card),
        0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = entryText(entry.name, TextRole::TitleSmall, QStringLiteral("certName"), card);
    name->setWeight(QFont::DemiBold);
    column->addWidget(name);
    column->addWidget(entryText(entry.issuer.value_or(QString()), TextRole::BodyMedium,
                                QStringLiteral("certIssuer"), card));
    // The date line appears only with an earned date, and the expiry date is added only then,
    // joined by a middle dot.
    if (entry.dateEarned) {
        QString line = QStringLiteral("Earned: ") + monthYear(entry.dateEarned);
        if (entry.expiryDate)
            line += QStringLiteral("  \u00b7  Expires: ") + monthYear(entry.expiryDate);
        auto* dates = entryText(line, TextRole::BodySmall, QStringLiteral("certDates"), card);
        dates->setColorToken(VorlinColors::mutedToken);
        column->addWidget(dates);
    }
    outer->addLayout(column, 1);
    outer->addWidget(actionsFor(entry, card), 0, Qt::AlignTop);
    return card;
}

} // namespace vorlin
