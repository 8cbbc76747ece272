/*
 * Lists a company's offers as cards and adds offers through a form dialog. companyOffersProvider
 * fetches one company's offer rows through the offer repository. OffersTab::rebuild watches that
 * provider and shows each row with offerCard; reload invalidates it so the rows are fetched again.
 * AddOfferDialog gathers the fields, refuses amounts that readAmount cannot read, and gives
 * FormDialog::runSave a write that creates one offer row whose id stays fixed for the life of the
 * dialog.
 */
#include "screens/companies/tabs/offers_tab.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/json_row.h"
#include "core/money.h"
#include "providers/repository_providers.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

// There is one fetch per company id, dropped when nothing watches it (autoDispose), and it is tied
// to writes named "offers" through refreshOnWrites.
const FutureProviderFamily<QList<QJsonObject>, QString> companyOffersProvider{
    [](Ref& ref, const QString& companyId) -> QCoro::Task<QList<QJsonObject>> {
        refreshOnWrites(ref, {QStringLiteral("offers")});
        const std::shared_ptr<OfferRepository> repository = ref.watch(offerRepositoryProvider);
        co_return co_await repository->fetchOffers(companyId);
    },
    {.autoDispose = true, .name = "companyOffers"}};

// Gives an abbreviated month, a day without a leading zero and a four-digit year, always in the US
// locale.
QString dayText(const QDateTime& moment) {
    return dates::usLocale().toString(moment, QStringLiteral("MMM d, yyyy"));
}

// Passes "offer" and "pending" to roleCard; the lambda adds up to two lines below: the base salary
// and the deadline.
QWidget* offerCard(const QJsonObject& row) {
    return roleCard(
        row, QStringLiteral("offer"), QStringLiteral("pending"), [&row](QVBoxLayout* lines, QWidget* card) {
            // QJsonValue holds every JSON number as a double, so any numeric salary shows; a null,
            // missing or text value adds no line.
            if (const QJsonValue salary = row.value(QStringLiteral("base_salary")); salary.isDouble()) {
                auto* amount = new StyledText(formatMoney(salary.toDouble()), TextRole::BodySmall, card);
                amount->setObjectName(QStringLiteral("offerSalary"));
                amount->setColorToken(VorlinColors::successToken);
                amount->setWeight(600);
                lines->addWidget(amount);
            }
            // A stored deadline that does not read as a date is left out.
            if (const std::optional<QString> stored = textOf(row, QStringLiteral("deadline"))) {
                if (const std::optional<QDateTime> deadline = dates::parseIso(*stored)) {
                    auto* date = new StyledText(QStringLiteral("Deadline: ") + dayText(*deadline),
                                                TextRole::BodySmall, card);
                    date->setObjectName(QStringLiteral("offerDeadline"));
                    lines->addWidget(date);
                }
            }
        });
}

// A typed amount: white space around it, a "$" in front and "," separators are allowed. Empty text is
// no amount; text that still does not read as a finite number is refused.
struct TypedAmount {
    // Defaults to true, so the empty {} returned for blank text means an acceptable field with no
    // amount.
    bool valid = true;
    // Set only when the text reads as a finite number.
    std::optional<double> value;
};

// Example: " $120,000 " is trimmed, loses its "$" and its comma, and reads as 120000. A lone "$"
// leaves empty text, which the pattern refuses, so it counts as invalid rather than blank. Commas
// are removed wherever they stand.
TypedAmount readAmount(const QString& input) {
    QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1Char('$')))
        text = text.mid(1).trimmed();
    text.remove(QLatin1Char(','));
    // Static, so it is compiled once. It takes an optional sign, digits with an optional fraction
    // or a fraction alone, and an optional exponent.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return {false, std::nullopt};
    bool ok = false;
    const double value = text.toDouble(&ok);
    // An exponent such as e400 passes the pattern but overflows, and one of these two tests
    // refuses it.
    if (!ok || !std::isfinite(value))
        return {false, std::nullopt};
    return {true, value};
}

// An amount field with a message below it while its text is refused.
struct AmountField {
    QLineEdit* edit = nullptr;
    StyledText* error = nullptr;

    // Shows or clears the message; the amount read, when the text is acceptable.
    std::optional<TypedAmount> check() const {
        // Blank text gives an engaged optional holding no amount, which save stores as null. Only
        // unreadable text gives nullopt.
        const TypedAmount amount = readAmount(edit->text());
        error->setVisible(!amount.valid);
        setInputError(edit, !amount.valid);
        if (!amount.valid)
            return std::nullopt;
        return amount;
    }
};

// ---- The add-offer dialog

class AddOfferDialog : public FormDialog {
public:
    // amountField adds its own box to the form's layout, so the order of these calls is the order
    // of the fields on screen.
    AddOfferDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                   QString companyId, std::function<void()> onSaved)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     {.name = QStringLiteral("addOffer"), .title = QStringLiteral("Add Offer")})
        , m_companyId(std::move(companyId)) {
        auto* scroll = new FormScrollArea(this);
        scroll->setObjectName(QStringLiteral("addOfferScroll"));
        auto* form = new QWidget(scroll);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(14);

        // This is the only required field: save does nothing while it is blank after trimming.
        m_role = formLineEdit(QStringLiteral("offerRoleField"), form);
        fields->addWidget(labelledField(QStringLiteral("Role Title *"), m_role, form));
        m_baseSalary =
            amountField(QStringLiteral("offerBaseSalary"), QStringLiteral("Base Salary ($)"), form);
        m_bonus = amountField(QStringLiteral("offerBonus"), QStringLiteral("Bonus ($)"), form);
        m_equity = formLineEdit(QStringLiteral("offerEquityField"), form);
        fields->addWidget(labelledField(QStringLiteral("Equity (e.g. 0.5%)"), m_equity, form));

        m_benefits = new QPlainTextEdit(form);
        m_benefits->setObjectName(QStringLiteral("offerBenefitsField"));
        m_benefits->setTabChangesFocus(true);
        fitTextAreaLines(m_benefits, 2);
        fields->addWidget(labelledField(QStringLiteral("Benefits Notes"), m_benefits, form));

        // Stored values and shown labels are matched by position, so both lists must keep the same
        // order.
        m_status =
            formMenu(QStringLiteral("offerStatusField"),
                     {QStringLiteral("pending"), QStringLiteral("accepted"), QStringLiteral("declined"),
                      QStringLiteral("negotiating"), QStringLiteral("expired")},
                     {QStringLiteral("Pending"), QStringLiteral("Accepted"), QStringLiteral("Declined"),
                      QStringLiteral("Negotiating"), QStringLiteral("Expired")},
                     form);
        selectMenuValue(m_status, QStringLiteral("pending"));
        fields->addWidget(labelledField(QStringLiteral("Status"), m_status, form));

        m_deadlineRow = new DateFieldRow(QStringLiteral("calendar_today"), form);
        m_deadlineRow->setObjectName(QStringLiteral("offerDeadlineField"));
        m_deadlineRow->setText(QStringLiteral("Set deadline"));
        // The slot cannot await, so the picker coroutine runs detached, with a label naming it.
        connect(m_deadlineRow, &QAbstractButton::clicked, this,
                [this] { kit::async::runDetached(pickDeadline(), QStringLiteral("Add offer: deadline")); });
        fields->addWidget(m_deadlineRow);
        fields->addStretch(1);

        scroll->setForm(form);
        setFields(scroll);
        setFocusProxy(m_role);
    }

private:
    AmountField amountField(const QString& name, const QString& label, QWidget* form) {
        AmountField field;
        field.edit = formLineEdit(name + QStringLiteral("Field"), form);
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        QWidget* box = labelledField(label, field.edit, form);
        field.error = fieldMessage(box, name + QStringLiteral("Error"),
                                   QStringLiteral("Enter an amount, such as 120,000"));
        form->layout()->addWidget(box);
        // Typing hides the message at once; it comes back only when save checks the field again.
        // The error label is the connection's context, and the lambda holds a copy of both
        // pointers.
        connect(field.edit, &QLineEdit::textChanged, field.error, [field] {
            field.error->hide();
            setInputError(field.edit, false);
        });
        return field;
    }

    // The dialog may close while the picker is open, so the Mounted guard is checked before any
    // member is touched. A cancelled picker keeps any deadline chosen earlier.
    QCoro::Task<void> pickDeadline() {
        kit::async::Mounted<QWidget> mounted(this);
        const QDate today = QDate::currentDate();
        const std::optional<QDate> day =
            co_await showDatePicker(this, today.addDays(7), today, today.addDays(180));
        if (!mounted || !day)
            co_return;
        // Stored as local midnight of the chosen day.
        m_deadline = QDateTime(*day, QTime(0, 0));
        m_deadlineRow->setText(QStringLiteral("Deadline: ") + dayText(*m_deadline));
    }

    // Blank or white-space text becomes JSON null rather than an empty string; any other text is
    // stored trimmed.
    static QJsonValue orNull(const QString& text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
    }

    // No amount becomes JSON null, not 0.
    static QJsonValue orNull(const std::optional<double>& amount) {
        return amount ? QJsonValue(*amount) : QJsonValue(QJsonValue::Null);
    }

    // Nothing happens while the role is blank or a save is running. Both amounts are checked
    // before either result is tested, so both fields show their message at once.
    QCoro::Task<void> save() override {
        const QString role = m_role->text().trimmed();
        if (role.isEmpty() || isSaving())
            co_return;
        const std::optional<TypedAmount> baseSalary = m_baseSalary.check();
        const std::optional<TypedAmount> bonus = m_bonus.check();
        if (!baseSalary || !bonus)
            co_return;
        const QJsonObject row{
            {QStringLiteral("id"), m_rowId},
            {QStringLiteral("company_id"), m_companyId},
            {QStringLiteral("role_title"), role},
            {QStringLiteral("base_salary"), orNull(baseSalary->value)},
            {QStringLiteral("bonus"), orNull(bonus->value)},
            {QStringLiteral("equity"), orNull(m_equity->text())},
            {QStringLiteral("benefits_notes"), orNull(m_benefits->toPlainText())},
            {QStringLiteral("status"), menuValue(m_status)},
            {QStringLiteral("deadline"),
             m_deadline ? QJsonValue(dates::toIso(*m_deadline)) : QJsonValue(QJsonValue::Null)},
        };
        // The write holds its own copy of the row, not the dialog. It creates the row through the
        // repository read from the container it is given.
        Write write = [row](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            QJsonObject values = row;
            const std::shared_ptr<OfferRepository> repository = container.read(offerRepositoryProvider);
            co_await repository->createOffer(values);
        };
        co_await runSave(std::move(write));
    }

    QLineEdit* m_role;
    AmountField m_baseSalary;
    AmountField m_bonus;
    QLineEdit* m_equity;
    QPlainTextEdit* m_benefits;
    QComboBox* m_status;
    DateFieldRow* m_deadlineRow;
    std::optional<QDateTime> m_deadline;
    // Made once, so that a save tried again after a lost answer stores one row.
    const QString m_rowId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString m_companyId;
};

} // namespace

// Gives CompanyTabPage the "offers" kind, the empty-state icon, title and hint, and the add
// button's icon and label.
OffersTab::OffersTab(QString companyId, QWidget* parent)
    : CompanyTabPage(std::move(companyId), QStringLiteral("offers"),
                     {QStringLiteral("attach_money"), QStringLiteral("No offers"),
                      QStringLiteral("Record an offer when you receive one.")},
                     QStringLiteral("add"), QStringLiteral("Add Offer"), parent) {}

// Each row of the watched company's offers becomes an offerCard.
void OffersTab::rebuild() {
    showList(watch(companyOffersProvider(companyId())), offerCard);
}

void OffersTab::addPressed() {
    openAddDialog<AddOfferDialog>(400, QStringLiteral("Add offer dialog"));
}

// Invalidating this company's entry makes the next watch fetch the offers again.
void OffersTab::reload() {
    invalidate(companyOffersProvider(companyId()));
}

} // namespace vorlin
