// One file for one form: the interview dialog is a single class whose fields, interviewer links and
// save share its state, so it is kept whole although it runs past the usual length.

#include "screens/companies/tabs/interview_form.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "core/json_row.h"
#include "core/labels.h"
#include "core/time_of_day.h"
#include "core/vorlin_colors.h"
#include "models/company.h"
#include "models/contact.h"
#include "providers/repository_providers.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/dialog_error_text.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <backend/backend_exception.h>
#include <state/state.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vorlin {

namespace {

// Width of the form's content in pixels. The dialog's maximum width adds the padding on both sides
// to this.
constexpr int formWidth = 420;

// The shown texts of a label table, taken as the second member of each entry in the table's order.
QStringList labelsOf(const LabelTable& table) {
    QStringList labels;
    for (const LabelTable::Entry& entry : table.entries())
        labels << entry.second;
    return labels;
}

// The text of `key` in `row`; none when it is absent, null or not a text.
// The local moment of a day and time; a time that a daylight-saving change skips is read with the
// offset in force before the change (2:30 on a spring-forward day becomes 3:30).
QDateTime localMoment(const QDate& day, const QTime& time) {
    const QDateTime moment(day, time, Qt::LocalTime);
    if (moment.isValid())
        return moment;
    // The offset comes from the same clock time on the previous day. Adding that offset's time to
    // 2:30 gives a valid UTC moment, and converting it to local time lands just past the gap.
    const int offset = QDateTime(day.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

// An interviewer entry; the form with a company picker names the job title first.
QString contactEntry(const Contact& contact, bool withJobTitle) {
    // Example: with a job title and a picker, "Name — Title". Otherwise, with a role, "Name (role
    // label)". Otherwise just the name.
    if (withJobTitle && contact.jobTitle)
        return contact.name + QStringLiteral(" \u2014 ") + *contact.jobTitle;
    if (!contact.role)
        return contact.name;
    return contact.name + QStringLiteral(" (") + contactRoleLabels().label(*contact.role) +
           QStringLiteral(")");
}

// The interviewer the interview was linked to when the form loaded (or that this form has linked since),
// and the one chosen now.
struct InterviewerLink {
    // When atLoad and chosen are equal, a save leaves the interview's links alone. None in both
    // means no interviewer.
    std::optional<QString> atLoad;
    std::optional<QString> chosen;
    // A contact whose link got no answer (a network failure): linked or not.
    std::optional<QString> unsure;
};

bool offeredForNewInterviews(const Company& company) {
    // Companies whose status is Closed or Rejected are not offered for new interviews.
    return company.status != QLatin1String("Closed") && company.status != QLatin1String("Rejected");
}

// The form at one company (given), or with a picker of the user's companies (none given).
class InterviewForm : public FormDialog {
public:
    InterviewForm(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                  std::optional<QString> companyId, std::optional<QJsonObject> existing,
                  std::function<void()> onSaved)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     {.name = QStringLiteral("interviewForm"),
                      .title = existing ? QStringLiteral("Edit Interview") : QStringLiteral("Add Interview"),
                      .mainLabel = existing ? QStringLiteral("Save") : QStringLiteral("Add")})
        , m_picksCompany(!companyId)
        , m_companyId(std::move(companyId))
        , m_existing(std::move(existing)) {
        setObjectName(QStringLiteral("interviewForm"));

        // Defaults, then the edited row.
        m_date = QDateTime::currentDateTime().addSecs(24 * 3600).date();
        QTime time(10, 0);
        QString format = QStringLiteral("video");
        QString round = QStringLiteral("Phone Screen");
        QString outcome = QStringLiteral("pending");
        QString notes;
        if (isEditing()) {
            const QJsonObject& row = *m_existing;
            QDateTime moment = QDateTime::currentDateTime();
            // When scheduled_at is missing or does not parse, the current moment is used.
            if (const std::optional<QString> scheduled = textOf(row, QStringLiteral("scheduled_at")))
                if (const std::optional<QDateTime> parsed = dates::parseIso(*scheduled))
                    moment = parsed->toLocalTime();
            m_date = moment.date();
            // Seconds are dropped, because the time field shows hours and minutes only.
            time = QTime(moment.time().hour(), moment.time().minute());
            // Each field missing from the row keeps its default.
            format = textOf(row, QStringLiteral("format")).value_or(format);
            round = textOf(row, QStringLiteral("round")).value_or(round);
            outcome = textOf(row, QStringLiteral("outcome")).value_or(outcome);
            notes = textOf(row, QStringLiteral("notes")).value_or(QString());
        } else {
            // Made once per form, so a save that is retried after a failure writes the same row
            // instead of a second one.
            m_newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        }
        // pickDate keeps this date inside the picker's range.
        m_openedDate = m_date;

        auto* scroll = new FormScrollArea(this);
        m_scroll = scroll;
        scroll->setObjectName(QStringLiteral("interviewFormScroll"));
        auto* form = new QWidget(scroll);
        form->setAutoFillBackground(false);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(14);

        // The picker is added first, because the interviewer area is later inserted right after
        // m_companyBox.
        if (m_picksCompany)
            addCompanyPicker(form, fields);

        // Date and time.
        auto* when = new QHBoxLayout;
        when->setSpacing(12);
        m_dateField = new DateFieldRow(QStringLiteral("calendar_today"), form);
        m_dateField->setObjectName(QStringLiteral("interviewDateField"));
        // The picker runs detached, and pickDate checks the form is still mounted before it
        // applies the date.
        connect(m_dateField, &QAbstractButton::clicked, this, [this] {
            kit::async::runDetached(pickDate(), QStringLiteral("Interview form: picking a date"));
        });
        when->addWidget(labelledField(QStringLiteral("Date"), m_dateField, form), 3, Qt::AlignTop);
        m_time = formLineEdit(QStringLiteral("interviewTimeField"), form);
        m_time->setPlaceholderText(QStringLiteral("10:30 AM"));
        // The validator only limits the characters to digits, colons, a, p, m and spaces. The time
        // itself is checked by parseTime on save.
        m_time->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:aApPmM\\s]*")), m_time));
        // Added with an empty icon. refreshIcons fills it in the theme's muted colour and does so
        // again when the palette or style changes.
        m_timeIcon = m_time->addAction(QIcon(), QLineEdit::LeadingPosition);
        m_time->setText(formatTimeOfDay(time));
        // Matches the date field's height so the two fields line up on one row.
        m_time->setMinimumHeight(m_dateField->sizeHint().height());
        when->addWidget(labelledField(QStringLiteral("Time"), m_time, form), 2, Qt::AlignTop);
        m_interviewerArea = new QWidget(form);
        auto* interviewer = new QVBoxLayout(m_interviewerArea);
        interviewer->setContentsMargins(0, 0, 0, 0);
        interviewer->setSpacing(14);
        // With a picker, the interviewer follows the company, before the date.
        if (m_picksCompany) {
            interviewer->setContentsMargins(0, 0, 0, 4);
            // With a picker, the interviewer area stays hidden until a company is chosen.
            // loadContacts shows it.
            fields->insertWidget(fields->indexOf(m_companyBox) + 1, m_interviewerArea);
            m_interviewerArea->hide();
        }
        fields->addLayout(when);
        if (!m_picksCompany)
            fields->addWidget(m_interviewerArea);

        // The interviewer.
        m_contactsLoading = new QProgressBar(m_interviewerArea);
        m_contactsLoading->setObjectName(QStringLiteral("interviewContactsLoading"));
        // A range of 0 to 0 makes Qt draw a busy bar with no progress value.
        m_contactsLoading->setRange(0, 0);
        m_contactsLoading->setTextVisible(false);
        m_contactsLoading->setFixedHeight(4);
        // Only a form opened at a company starts loading contacts at once, so only that form shows
        // the bar from the start.
        m_contactsLoading->setVisible(!m_picksCompany);
        interviewer->addWidget(m_contactsLoading);
        m_interviewer = new QComboBox(m_interviewerArea);
        m_interviewer->setObjectName(QStringLiteral("interviewInterviewerField"));
        m_interviewer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_interviewer->setMinimumContentsLength(8);
        // The padding leaves room for the person icon, which placeFieldIcons places 12 pixels from
        // the left edge.
        m_interviewer->setStyleSheet(QStringLiteral("QComboBox { padding-left: 44px; }"));
        auto* person = new PaintedIcon(QStringLiteral("person"), 20, VorlinColors::mutedToken, m_interviewer);
        // Clicks pass through the icon to the combo box under it.
        person->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_personIcon = person;
        // The event filter places the icon again whenever the combo box is resized or shown.
        m_interviewer->installEventFilter(this);
        // Every change of selection updates the shared state. Item 0, "None", gives no contact.
        connect(m_interviewer, &QComboBox::currentIndexChanged, this,
                [this] { m_interviewerState->chosen = selectedContactId(); });
        m_interviewerBox =
            labelledField(QStringLiteral("Interviewer (contact)"), m_interviewer, m_interviewerArea);
        // Stays hidden until the contacts arrive. presentContacts then shows either this box or
        // m_noContacts.
        m_interviewerBox->hide();
        interviewer->addWidget(m_interviewerBox);
        m_noContacts =
            new StyledText(m_picksCompany ? QStringLiteral("No contacts linked to this company.")
                                          : QStringLiteral("No contacts linked to this company yet."),
                           TextRole::BodySmall, m_interviewerArea);
        m_noContacts->setObjectName(QStringLiteral("interviewNoContacts"));
        m_noContacts->setColorToken(VorlinColors::mutedToken);
        m_noContacts->hide();
        interviewer->addWidget(m_noContacts);
        m_contactsError = new DialogErrorText(
            {.name = QStringLiteral("interviewContactsError"), .prefix = QStringLiteral("Error: ")},
            [this] {
                if (m_companyId)
                    kit::async::runDetached(loadContacts(*m_companyId),
                                            QStringLiteral("Interview form: loading contacts"));
            },
            m_interviewerArea);
        m_contactsError->hide();
        interviewer->addWidget(m_contactsError);

        m_format = formMenu(QStringLiteral("interviewFormatField"), interviewFormats(),
                            labelsOf(interviewFormatLabels()), form);
        // Selects the edited row's value, or the default for a new interview.
        selectMenuValue(m_format, format);
        fields->addWidget(labelledField(QStringLiteral("Format"), m_format, form));
        m_round = formMenu(QStringLiteral("interviewRoundField"), interviewRounds(),
                           labelsOf(interviewRoundLabels()), form);
        selectMenuValue(m_round, round);
        fields->addWidget(labelledField(QStringLiteral("Round"), m_round, form));
        // Only an edit offers the outcome. A new interview's outcome is set from its time when it
        // is saved.
        if (isEditing()) {
            m_outcome = formMenu(QStringLiteral("interviewOutcomeField"), interviewOutcomes(),
                                 labelsOf(interviewOutcomeLabels()), form);
            selectMenuValue(m_outcome, outcome);
            fields->addWidget(labelledField(QStringLiteral("Outcome"), m_outcome, form));
        }

        m_notes = new QPlainTextEdit(form);
        m_notes->setObjectName(QStringLiteral("interviewNotesField"));
        // Tab moves focus out of the notes instead of typing a tab character.
        m_notes->setTabChangesFocus(true);
        m_notes->setPlainText(notes);
        fields->addWidget(labelledField(QStringLiteral("Notes"), m_notes, form));
        fields->addStretch(1);
        scroll->setForm(form);
        setFields(scroll);
        if (isEditing()) {
            // Only an edited interview can be deleted, so m_delete stays null for a new one.
            m_delete = new QPushButton(QStringLiteral("Delete"), this);
            setVariant(m_delete, variant::dangerText);
            m_delete->setObjectName(QStringLiteral("interviewFormDelete"));
            connect(m_delete, &QPushButton::clicked, this, [this] {
                kit::async::runDetached(confirmDelete(), QStringLiteral("Interview form: deleting"));
            });
            addLeadingButton(m_delete);
        }

        // Fills the date text, tints the time icon and sizes the notes before the first load
        // starts.
        showDate();
        refreshIcons();
        fitNotes();
        // The picker form loads companies first, and loadCompanies goes on to load contacts once a
        // company is preselected.
        if (m_picksCompany)
            kit::async::runDetached(loadCompanies(), QStringLiteral("Interview form: loading companies"));
        else
            kit::async::runDetached(loadContacts(*m_companyId),
                                    QStringLiteral("Interview form: loading contacts"));
    }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Both icons take their colour from the current palette, so they are tinted again after a
        // palette or style change.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            refreshIcons();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // m_company is null without a picker, and comparing against it then never matches.
        if ((watched == m_interviewer || watched == m_company) &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            placeFieldIcons();
        return QWidget::eventFilter(watched, event);
    }

private:
    bool isEditing() const { return m_existing.has_value(); }

    // The id of the interview the form writes: the edited one, or the new one made for this form.
    QString interviewId() const {
        return isEditing() ? m_existing->value(QStringLiteral("id")).toString() : m_newId;
    }

    void showDate() {
        // The date is written in US English as weekday, short month, day and year, whatever the
        // system locale.
        m_dateField->setText(dates::usLocale().toString(m_date, QStringLiteral("ddd, MMM d yyyy")));
    }

    void refreshIcons() {
        if (m_timeIcon)
            m_timeIcon->setIcon(vorlinIcon(QStringLiteral("schedule"), false, tokens(this).muted()));
    }

    void placeFieldIcons() {
        // Centres the icon vertically. Example: a 40 pixel high combo box and a 20 pixel icon give
        // y = 10.
        const int size = m_personIcon->width();
        m_personIcon->move(12, (m_interviewer->height() - size) / 2);
        if (m_companyIcon)
            m_companyIcon->move(12, (m_company->height() - size) / 2);
    }

    // "Company *" over the user's companies, after a bar shown while they load.
    void addCompanyPicker(QWidget* form, QVBoxLayout* fields) {
        m_companiesLoading = new QProgressBar(form);
        m_companiesLoading->setObjectName(QStringLiteral("interviewCompaniesLoading"));
        m_companiesLoading->setRange(0, 0);
        m_companiesLoading->setTextVisible(false);
        m_companiesLoading->setFixedHeight(4);
        fields->addWidget(m_companiesLoading);
        m_company = new QComboBox(form);
        m_company->setObjectName(QStringLiteral("interviewCompanyField"));
        m_company->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_company->setMinimumContentsLength(8);
        m_company->setStyleSheet(QStringLiteral("QComboBox { padding-left: 44px; }"));
        auto* building = new PaintedIcon(QStringLiteral("business"), 20, VorlinColors::mutedToken, m_company);
        building->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_companyIcon = building;
        m_company->installEventFilter(this);
        // activated fires only on a user choice, so presentCompanies setting the index does not
        // start a change. Choosing the current company again is ignored.
        connect(m_company, &QComboBox::activated, this, [this](int index) {
            const QString id = m_company->itemData(index).toString();
            if (!id.isEmpty() && id != m_companyId)
                changeCompany(id);
        });
        m_companyBox = labelledField(QStringLiteral("Company *"), m_company, form);
        fields->addWidget(m_companyBox);
        m_companiesError = new DialogErrorText(
            {.name = QStringLiteral("interviewCompaniesError"), .prefix = QStringLiteral("Error: ")},
            [this] {
                kit::async::runDetached(loadCompanies(), QStringLiteral("Interview form: loading companies"));
            },
            form);
        m_companiesError->hide();
        fields->addWidget(m_companiesError);
    }

    // The selected company and every other one still open, in the fetched order.
    void presentCompanies() {
        // The blocker keeps the combo box from signalling while it is cleared and refilled.
        const QSignalBlocker blocker(m_company);
        m_company->clear();
        int selected = -1;
        for (const Company& company : m_companies) {
            const bool isSelected = m_companyId && company.id == *m_companyId;
            // The selected company stays in the list even when it is Closed or Rejected, so an
            // edited interview keeps showing its company.
            if (!isSelected && !offeredForNewInterviews(company))
                continue;
            if (isSelected)
                selected = m_company->count();
            m_company->addItem(company.name, company.id);
        }
        // -1 leaves the box empty when no company is selected.
        m_company->setCurrentIndex(selected);
    }

    void changeCompany(const QString& id) {
        // Switching company drops the old company's contacts and both interviewer ids.
        // loadContacts then reads the interview's current link again.
        m_companyId = id;
        m_contacts.clear();
        m_interviewerState->atLoad.reset();
        m_interviewerState->chosen.reset();
        presentCompanies();
        kit::async::runDetached(loadContacts(id), QStringLiteral("Interview form: loading contacts"));
    }

    QCoro::Task<void> loadCompanies() {
        kit::async::Mounted<QWidget> mounted(this);
        m_companiesError->hide();
        m_companiesLoading->show();
        m_companyBox->show();
        QList<Company> companies;
        QString failure;
        bool loaded = false;
        try {
            // The form's container may already be gone, and this is reported like any other
            // failure.
            if (!container())
                throw std::runtime_error("No provider container");
            const std::shared_ptr<CompanyRepository> repository =
                container()->read(companyRepositoryProvider);
            companies = co_await repository->fetchCompanies();
            loaded = true;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // The form may have closed during the fetch, and nothing is touched then.
        if (!mounted)
            co_return;
        m_companiesLoading->hide();
        if (!loaded) {
            // No picker to choose from: the error, with a retry, in its place.
            m_companyBox->hide();
            m_companiesError->setError(failure);
            m_companiesError->show();
            // The dialog's card sizes itself to the scrolled content, so a change in size is
            // passed on.
            m_scroll->updateGeometry();
            co_return;
        }
        m_companies = companies;
        // An edited interview's company is preselected only if it is in the fetched list.
        // Otherwise no company is selected and save asks for one.
        std::optional<QString> preselected;
        if (isEditing())
            if (const std::optional<QString> companyId = textOf(*m_existing, QStringLiteral("company_id")))
                for (const Company& company : m_companies)
                    if (company.id == *companyId) {
                        preselected = company.id;
                        break;
                    }
        m_companyId = preselected;
        presentCompanies();
        if (m_companyId)
            co_await loadContacts(*m_companyId);
    }

    void fitNotes() { fitTextAreaLines(m_notes, 3); }

    std::optional<QString> selectedContactId() const {
        // Item 0 is "None", so the index is shifted by one. Example: item 2 is m_contacts[1], and
        // item 0 or no item (-1) gives no contact.
        const int index = m_interviewer->currentIndex() - 1;
        if (index < 0 || index >= m_contacts.size())
            return std::nullopt;
        return m_contacts[index].id;
    }

    void presentContacts() {
        {
            const QSignalBlocker blocker(m_interviewer);
            m_interviewer->clear();
            // Item 0 is "None", which is why selectedContactId subtracts one.
            m_interviewer->addItem(QStringLiteral("None"));
            for (const Contact& contact : m_contacts)
                m_interviewer->addItem(contactEntry(contact, m_picksCompany), contact.id);
            int selected = 0;
            // Selects the interviewer linked at load. If that contact is not among this company's
            // contacts, "None" stays selected.
            if (const std::optional<QString> linked = m_interviewerState->atLoad) {
                for (int i = 0; i < m_contacts.size(); ++i) {
                    if (m_contacts[i].id == *linked) {
                        selected = i + 1;
                        break;
                    }
                }
            }
            m_interviewer->setCurrentIndex(selected);
        }
        // Set by hand, because the blocker held back the currentIndexChanged signal that normally
        // does this.
        m_interviewerState->chosen = selectedContactId();
        m_contactsLoading->hide();
        m_contactsError->hide();
        m_interviewerBox->setVisible(!m_contacts.isEmpty());
        m_noContacts->setVisible(m_contacts.isEmpty());
        // The dialog's card sizes itself to the scrolled content.
        m_scroll->updateGeometry();
    }

    QCoro::Task<void> loadContacts(QString companyId) {
        kit::async::Mounted<QWidget> mounted(this);
        // Each call takes a new number, and only the latest call's result is applied. Example:
        // loads for company A (1) and then B (2); if A answers last, 1 ≠ 2 and A's result is
        // dropped.
        const int load = ++m_contactsLoad;
        m_interviewerArea->show();
        m_contactsLoading->show();
        m_interviewerBox->hide();
        m_noContacts->hide();
        m_contactsError->hide();
        m_scroll->updateGeometry();
        const std::optional<QString> interview =
            isEditing() ? std::optional<QString>(interviewId()) : std::nullopt;
        QList<Contact> contacts;
        std::optional<QString> linked;
        QString failure;
        bool loaded = false;
        try {
            if (!container())
                throw std::runtime_error("No provider container");
            const std::shared_ptr<ContactRepository> contactRepository =
                container()->read(contactRepositoryProvider);
            const QList<QJsonObject> links = co_await contactRepository->fetchCompanyContactLinks(companyId);
            for (const QJsonObject& link : links) {
                const QJsonValue embedded = link.value(QStringLiteral("contacts"));
                // Link rows with no embedded contact object are skipped.
                if (embedded.isObject())
                    contacts << Contact::fromJson(embedded.toObject());
            }
            // Stops before the second request if the form closed meanwhile.
            if (!mounted)
                co_return;
            if (interview) {
                const std::shared_ptr<InterviewRepository> interviews =
                    container()->read(interviewRepositoryProvider);
                const QString interviewKey = *interview;
                const QList<QJsonObject> rows = co_await interviews->fetchInterviewContacts(interviewKey);
                // Only the first linked contact is taken as the interviewer.
                if (!rows.isEmpty())
                    linked = textOf(rows.first(), QStringLiteral("contact_id"));
            }
            loaded = true;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!mounted || load != m_contactsLoad)
            co_return;
        if (!loaded) {
            // Not knowing the contacts or the link, a save leaves the link as it is.
            m_contacts.clear();
            // chosen is set equal to atLoad, which makes the next save skip linking and unlinking.
            m_interviewerState->chosen = m_interviewerState->atLoad;
            m_contactsLoading->hide();
            m_contactsError->setError(failure);
            m_contactsError->show();
            m_scroll->updateGeometry();
            co_return;
        }
        m_contacts = contacts;
        // Recorded before presentContacts, which selects this contact and copies the selection
        // into chosen.
        m_interviewerState->atLoad = linked;
        presentContacts();
    }

    QCoro::Task<void> pickDate() {
        kit::async::Mounted<QWidget> mounted(this);
        const QDate today = QDate::currentDate();
        // The picker's range is widened to the dates this form holds.
        const QDate first = std::min({today.addDays(-365), m_date, m_openedDate});
        const QDate last = std::max({today.addDays(730), m_date, m_openedDate});
        const QDate initial = m_date;
        const std::optional<QDate> picked = co_await showDatePicker(this, initial, first, last);
        if (!mounted || !picked)
            co_return;
        m_date = *picked;
        showDate();
    }

    void setSaving(bool saving) override {
        // Every change to saving also updates the main and Delete buttons.
        FormDialog::setSaving(saving);
        updateButtons();
    }

    // The main button is busy while saving (the frame's), held while deleting; Delete the other way round.
    void updateButtons() {
        const bool busy = isSaving() || m_deleting;
        if (!kit::ui::isButtonBusy(mainButton()))
            mainButton()->setEnabled(!busy);
        if (m_delete) {
            // A busy spinner left on Delete is cleared once the delete is no longer running.
            if (kit::ui::isButtonBusy(m_delete) && !m_deleting)
                kit::ui::setButtonBusy(m_delete, false);
            if (!kit::ui::isButtonBusy(m_delete)) {
                m_delete->setEnabled(!busy);
                if (m_deleting)
                    kit::ui::setButtonBusy(m_delete, true, tokens(this).danger());
            }
        }
    }

    QCoro::Task<void> save() override {
        // A save is ignored while a save or a delete is already running.
        if (isSaving() || m_deleting)
            co_return;
        kit::ui::SnackBarOptions briefly;
        briefly.duration = std::chrono::seconds(4);
        if (!m_companyId) {
            kit::ui::showSnackBar(this, QStringLiteral("Please select a company."), briefly);
            co_return;
        }
        // Example: "10:30 AM" is the accepted form the snack bar suggests. Text that does not
        // parse stops the save here.
        const std::optional<QTime> time = parseTime(m_time->text());
        if (!time) {
            kit::ui::showSnackBar(this, QStringLiteral("Invalid time format. Use e.g. 10:30 AM"), briefly);
            co_return;
        }
        const QString id = interviewId();
        const QString companyId = *m_companyId;
        // The shared pointers are copied into the write, so it can still record links and creation
        // after the form is destroyed.
        const std::shared_ptr<InterviewerLink> interviewer = m_interviewerState;
        const std::shared_ptr<bool> created = m_created;
        const bool editing = isEditing();
        const bool movesCompany = m_picksCompany;
        // Seconds are dropped so that only the shown hour and minute are stored.
        const QDateTime scheduled = localMoment(m_date, QTime(time->hour(), time->minute()));
        const QString notes = m_notes->toPlainText().trimmed();
        const QString format = menuValue(m_format);
        const QString round = menuValue(m_round);
        const QString editedOutcome = editing ? menuValue(m_outcome) : QString();
        // The write captures by value, so it does not depend on the form's widgets.
        Write write = [=](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            const std::shared_ptr<InterviewRepository> repository =
                container.read(interviewRepositoryProvider);
            // The moment is stored as ISO text in UTC.
            const QString scheduledAt = dates::toIso(scheduled.toUTC());
            // Empty notes are stored as null rather than as an empty string.
            const QJsonValue notesValue = notes.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(notes);
            // A new interview's outcome follows its time.
            const QString addedOutcome = scheduled < QDateTime::currentDateTime()
                                             ? QStringLiteral("completed")
                                             : QStringLiteral("pending");
            // Once *created is set, a retry takes the update path instead of inserting the row
            // again.
            const bool creates = !editing && !*created;
            // An edit, or an interview this form has already created (a later step failed): the stored
            // row is updated rather than inserted again.
            QJsonObject values{{QStringLiteral("scheduled_at"), scheduledAt},
                               {QStringLiteral("format"), format},
                               {QStringLiteral("round"), round},
                               {QStringLiteral("notes"), notesValue},
                               {QStringLiteral("outcome"), editing ? editedOutcome : addedOutcome}};
            // Only the form with a picker moves an interview to another company.
            if (creates || movesCompany)
                values.insert(QStringLiteral("company_id"), companyId);
            if (creates) {
                values.insert(QStringLiteral("id"), id);
                co_await repository->createInterview(values);
                *created = true;
            } else {
                co_await repository->updateInterview(id, values);
            }

            // Read after the write: contacts may have loaded meanwhile. Once the form is gone, the
            // links follow what it showed last.
            const std::optional<QString> atLoad = interviewer->atLoad;
            const std::optional<QString> chosen = interviewer->chosen;
            // A contact from an earlier save whose link got no answer. Unless it is the one chosen
            // now, it is unlinked first so no stray link remains.
            if (interviewer->unsure && interviewer->unsure != chosen) {
                const QString unsure = *interviewer->unsure;
                co_await repository->unlinkContactFromInterview(id, unsure);
                interviewer->unsure.reset();
            }
            if (chosen != atLoad) {
                if (atLoad) {
                    const QString former = *atLoad;
                    // atLoad is reset after the unlink, so a retry after a later failure does not
                    // unlink again.
                    co_await repository->unlinkContactFromInterview(id, former);
                    interviewer->atLoad.reset();
                }
                if (chosen) {
                    const QString contactId = *chosen;
                    // Marked unsure before the request, so a network failure leaves a record for
                    // the next save to settle.
                    interviewer->unsure = chosen;
                    try {
                        co_await repository->linkContactToInterview(id, contactId);
                    } catch (const kit::backend::BackendException& e) {
                        // An answer came: the link was not stored.
                        if (!e.isNetworkError())
                            interviewer->unsure.reset();
                        // Rethrown so the save fails and the form stays open.
                        throw;
                    }
                    interviewer->unsure.reset();
                    // After success, atLoad matches chosen, so a later save does no link work.
                    interviewer->atLoad = chosen;
                }
            }
        };
        co_await runSave(std::move(write));
    }

    QCoro::Task<void> confirmDelete() {
        // Nothing happens while a save or a delete is running, or for a new interview.
        if (isSaving() || m_deleting || !isEditing())
            co_return;
        kit::async::Mounted<QWidget> mounted(this);
        const QString title = QStringLiteral("Delete interview?");
        const QString message = QStringLiteral("This cannot be undone.");
        const QString cancelLabel = QStringLiteral("Cancel");
        const QString confirmLabel = QStringLiteral("Delete");
        const QColor colour = tokens(this).danger();
        const bool confirmed =
            co_await kit::ui::confirmDialog(this, title, message, cancelLabel, confirmLabel, colour);
        // Checked again after the dialog, since a save could have started or the form closed while
        // it was open.
        if (!confirmed || !mounted || isSaving() || m_deleting)
            co_return;
        // m_deleting blocks saving and switches the buttons: Delete busy, main button disabled.
        m_deleting = true;
        updateButtons();
        const QString id = interviewId();
        // On failure the form becomes usable again.
        const kit::ui::WriteFailure failure{.onFailure = [this] {
            m_deleting = false;
            updateButtons();
        }};
        const bool deleted = co_await kit::ui::runWrite(
            this,
            [&]() -> QCoro::Task<void> {
                if (!container())
                    throw std::runtime_error("No provider container");
                const std::shared_ptr<InterviewRepository> repository =
                    container()->read(interviewRepositoryProvider);
                co_await repository->deleteInterview(id);
            },
            failure);
        if (!deleted || !mounted)
            co_return;
        // Closes the dialog as saved once the delete succeeds.
        closeAsSaved();
    }

    // Fixed at construction: true when no company was given.
    bool m_picksCompany;
    // The company the form writes to: the given one, or the one picked (none until one is).
    std::optional<QString> m_companyId;
    // Every company fetched, including ones presentCompanies leaves out.
    QList<Company> m_companies;
    std::optional<QJsonObject> m_existing;
    // A new interview's id, made once per form; m_created once it is stored (shared with a running save).
    QString m_newId;
    std::shared_ptr<bool> m_created = std::make_shared<bool>(false);

    QDate m_date;
    // The date the form opened with.
    QDate m_openedDate;
    QList<Contact> m_contacts;
    // Shared with a running save, which links after its write even when the form closed meanwhile.
    std::shared_ptr<InterviewerLink> m_interviewerState = std::make_shared<InterviewerLink>();
    // Number of the latest contact load. Only the result of that load is applied.
    int m_contactsLoad = 0;
    // True from a confirmed delete until it fails, and it blocks saves meanwhile.
    bool m_deleting = false;

    QScrollArea* m_scroll;
    DateFieldRow* m_dateField;
    QLineEdit* m_time;
    // Null until set in the constructor. refreshIcons checks it because a palette change can
    // arrive first.
    QAction* m_timeIcon = nullptr;
    // The company picker's widgets stay null in a form opened at a company.
    QProgressBar* m_companiesLoading = nullptr;
    QWidget* m_companyBox = nullptr;
    QComboBox* m_company = nullptr;
    QWidget* m_companyIcon = nullptr;
    QWidget* m_interviewerArea;
    QProgressBar* m_contactsLoading;
    QWidget* m_interviewerBox;
    QComboBox* m_interviewer;
    QWidget* m_personIcon;
    StyledText* m_noContacts;
    DialogErrorText* m_contactsError;
    DialogErrorText* m_companiesError = nullptr;
    QComboBox* m_format;
    QComboBox* m_round;
    // Null unless editing, and save reads it only when editing.
    QComboBox* m_outcome = nullptr;
    QPlainTextEdit* m_notes;
    // Null unless editing. updateButtons checks it before use.
    QPushButton* m_delete = nullptr;
};

} // namespace

namespace {

QCoro::Task<void> openInterviewForm(QWidget* anchor, kit::state::ProviderContainer* container,
                                    std::optional<QString> companyId, std::optional<QJsonObject> existing,
                                    std::function<void()> onSaved) {
    // The container is guarded so a form built after the container is destroyed receives null, and
    // its loads then report an error.
    QPointer<kit::state::ProviderContainer> guarded(container);
    std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
        [guarded, companyId, existing, onSaved](kit::ui::DialogHandle<bool> handle) -> QWidget* {
        return new InterviewForm(guarded, std::move(handle), companyId, existing, onSaved);
    };
    kit::ui::DialogOptions options;
    options.maxWidth = formWidth + 2 * options.padding;
    co_await kit::ui::showDialog<bool>(anchor, std::move(build), options);
}

} // namespace

// Opens the form at the given company, without a company picker.
QCoro::Task<void> showInterviewForm(QWidget* anchor, kit::state::ProviderContainer* container,
                                    QString companyId, std::optional<QJsonObject> existing,
                                    std::function<void()> onSaved) {
    co_await openInterviewForm(anchor, container, std::move(companyId), std::move(existing),
                               std::move(onSaved));
}

// Opens the form with a picker of the user's companies. When editing, the picker preselects the
// interview's company.
QCoro::Task<void> showInterviewFormPickingCompany(QWidget* anchor, kit::state::ProviderContainer* container,
                                                  std::optional<QJsonObject> existing,
                                                  std::function<void()> onSaved) {
    co_await openInterviewForm(anchor, container, std::nullopt, std::move(existing), std::move(onSaved));
}

} // namespace vorlin
