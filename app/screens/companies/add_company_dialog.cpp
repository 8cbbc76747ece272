/*
 * Builds and shows a modal form that creates one company, with optional file attachments. The
 * dialog lays its fields in a scroll area handed to FormDialog and keeps picked files in a vector,
 * from which the file rows are redrawn. On save it validates the name, then copies the row, the id
 * and the files into a write that creates the company and uploads each file in turn. Upload
 * failures go into a shared list that a report callback shows against the window.
 * showAddCompanyDialog starts the dialog detached, and only while both the anchor and the
 * container still exist.
 */
#include "screens/companies/add_company_dialog.h"

#include "core/app_theme.h"
#include "core/file_types.h"
#include "core/fonts.h"
#include "providers/repository_providers.h"
#include "widgets/attachments_section.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/star_row.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <platform/platform.h>
#include <ui/dialog.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlin {

namespace {

// Form dialog whose save creates the company and then its attachments. The options given to
// FormDialog name it, set the prefix of its error text and keep it from being dismissed while a
// save runs.
class AddCompanyDialog : public FormDialog {
public:
    AddCompanyDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                     std::function<void()> onSaved)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     {.name = QStringLiteral("addCompany"),
                      .title = QStringLiteral("Add Company"),
                      .errorPrefix = QStringLiteral("Failed to add company: "),
                      .errorLook = true,
                      .dismissibleWhileSaving = false}) {
        m_scroll = new FormScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("addCompanyScroll"));
        auto* form = new QWidget(m_scroll);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(14);

        m_name = formLineEdit(QStringLiteral("companyNameField"), form);
        auto* nameBox = labelledField(QStringLiteral("Company Name *"), m_name, form);
        m_nameError =
            fieldMessage(nameBox, QStringLiteral("companyNameError"), QStringLiteral("Name is required"));
        // Any edit of the name hides the required-name error that validate shows, so the error
        // lasts only until the user types.
        connect(m_name, &QLineEdit::textChanged, this, [this] {
            m_nameError->hide();
            setInputError(m_name, false);
        });
        fields->addWidget(nameBox);

        m_status = new QComboBox(form);
        m_status->setObjectName(QStringLiteral("companyStatusField"));
        m_status->addItems(pipelineStatuses());
        // The choices come from pipelineStatuses, the same list the status chips of the companies
        // list are built from.
        m_status->setCurrentText(QStringLiteral("Interested"));
        fields->addWidget(labelledField(QStringLiteral("Status"), m_status, form));

        auto* interest = new QWidget(form);
        auto* interestColumn = new QVBoxLayout(interest);
        interestColumn->setContentsMargins(0, 0, 0, 0);
        interestColumn->setSpacing(4);
        interestColumn->addWidget(
            new StyledText(QStringLiteral("Interest Level"), TextRole::BodySmall, interest));
        m_stars = new StarRow(32, QColor(0xFF, 0xC1, 0x07), VorlinColors::mutedToken, interest);
        m_stars->setObjectName(QStringLiteral("companyInterestStars"));
        // m_level starts at 3, so a company saved without touching the stars gets interest_level
        // 3.
        m_stars->setLevel(m_level);
        // Tapping star k sets the level to k. Tapping the same star again keeps k, so no level
        // below 1 can be chosen.
        connect(m_stars, &StarRow::starTapped, this, [this](int k) {
            m_level = k;
            m_stars->setLevel(k);
        });
        interestColumn->addWidget(m_stars);
        fields->addWidget(interest);

        m_industry = formLineEdit(QStringLiteral("companyIndustryField"), form);
        fields->addWidget(labelledField(QStringLiteral("Industry"), m_industry, form));
        m_location = formLineEdit(QStringLiteral("companyLocationField"), form);
        fields->addWidget(labelledField(QStringLiteral("Location"), m_location, form));
        m_website = formLineEdit(QStringLiteral("companyWebsiteField"), form);
        // The hint only shapes input methods. companyRow sends the text trimmed, without checking
        // it as a URL.
        m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        fields->addWidget(labelledField(QStringLiteral("Website URL"), m_website, form));

        m_notes = new GrowingTextArea(QStringLiteral("companyNotesField"), 3, 5, form);
        m_notes->setPlaceholderText(QStringLiteral("Initial notes about this company\u2026"));
        fields->addWidget(labelledField(QStringLiteral("Notes"), m_notes, form));

        const TextStyle& label = textStyles().labelLarge;
        m_attach = new IconTextButton(QStringLiteral("attach_file"), 18, QStringLiteral("Attach files"),
                                      fonts::font(label.family, label.size, label.weight), true, form);
        m_attach->setObjectName(QStringLiteral("attachFilesButton"));
        // Runs detached, so the click returns at once. pickFiles checks for itself whether the
        // dialog still exists after the picker closes.
        connect(m_attach, &QAbstractButton::clicked, this, [this] {
            kit::async::runDetached(pickFiles(), QStringLiteral("Add company: picking files"));
        });
        fields->addWidget(m_attach, 0, Qt::AlignLeft);

        m_fileList = new QWidget(form);
        m_fileList->setObjectName(QStringLiteral("pickedFiles"));
        m_fileRows = new QVBoxLayout(m_fileList);
        m_fileRows->setContentsMargins(0, 0, 0, 0);
        m_fileRows->setSpacing(0);
        // Stays hidden until presentFiles has at least one file to show.
        m_fileList->hide();
        fields->addWidget(m_fileList);
        fields->addStretch(1);

        m_scroll->setForm(form);
        setFields(m_scroll);
        // Focus given to the dialog lands in Company Name.
        setFocusProxy(m_name);
    }

private:
    // Rebuilds every row from m_files, deleting the old row widgets first. Each remove button
    // captures its index i, which stays correct because every removal rebuilds all rows with fresh
    // indices. For example, with three files, removing the second erases index 1, and the rebuild
    // leaves rows 0 and 1.
    void presentFiles() {
        while (QLayoutItem* item = m_fileRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < static_cast<int>(m_files.size()); ++i) {
            const kit::platform::PickedFile& file = m_files[static_cast<size_t>(i)];
            auto* row = new QWidget(m_fileList);
            row->setObjectName(QStringLiteral("pickedFile"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 2, 0, 2);
            line->setSpacing(8);
            line->addWidget(
                new PaintedIcon(QStringLiteral("description"), 20, VorlinColors::mutedToken, row));
            auto* name = new StyledText(file.name, TextRole::BodyMedium, row);
            name->setObjectName(QStringLiteral("pickedFileName"));
            name->setSize(13);
            line->addWidget(name, 1);
            auto* size = new StyledText(formatFileSize(file.size), TextRole::BodySmall, row);
            size->setObjectName(QStringLiteral("pickedFileSize"));
            line->addWidget(size);
            auto* remove = new IconButton(QStringLiteral("close"), 18, row);
            remove->setObjectName(QStringLiteral("removePickedFile"));
            remove->setToolTip(QStringLiteral("Remove"));
            // A row built during a save starts disabled, and setSaving enables the remove buttons
            // again by object name.
            remove->setEnabled(!isSaving());
            connect(remove, &QAbstractButton::clicked, this, [this, i] {
                // A click during a save, or with an index past the end, does nothing.
                if (isSaving() || i >= static_cast<int>(m_files.size()))
                    return;
                m_files.erase(m_files.begin() + i);
                presentFiles();
            });
            line->addWidget(remove);
            m_fileRows->addWidget(row);
        }
        m_fileList->setVisible(!m_files.empty());
    }

    // Asks the picker for the files' contents, up to maxFileBytes each. Picked files are appended
    // to those already listed, so picking twice adds both sets, with no check for duplicates.
    QCoro::Task<void> pickFiles() {
        kit::async::Mounted<QWidget> mounted(this);
        kit::platform::PickOptions options;
        options.allowMultiple = true;
        options.withData = true;
        options.maxDataBytes = AttachmentsSection::maxFileBytes;
        std::vector<kit::platform::PickedFile> picked = co_await kit::ui::keepingFocus(
            [&] { return kit::platform::Platform::instance().filePicker().pickFiles(options); });
        // The mounted check covers a dialog closed while the picker was open. An empty result,
        // such as a cancelled pick, changes nothing.
        if (!mounted || picked.empty())
            co_return;
        for (auto& file : picked)
            m_files.push_back(std::move(file));
        presentFiles();
        // Once the card has grown to the new rows (up to its window), the last picked file is scrolled
        // into view.
        QTimer::singleShot(0, this, [this] {
            // The lookup runs a turn later, after the new rows have been laid out.
            const auto rows = m_fileList->findChildren<QWidget*>(QStringLiteral("pickedFile"));
            if (!rows.isEmpty())
                m_scroll->ensureWidgetVisible(rows.last(), 0, FormScrollArea::endRoom);
        });
    }

    // Only the name is required, and a name of blanks alone counts as empty. On failure the
    // message shows, the field is marked and scrolled into view, and save stops.
    bool validate() {
        const bool ok = !m_name->text().trimmed().isEmpty();
        m_nameError->setVisible(!ok);
        setInputError(m_name, !ok);
        if (!ok)
            m_scroll->revealField(m_name);
        return ok;
    }

    // Extends the base state so that the attach button and every remove button are disabled while
    // a save runs, and the listed files cannot change under it.
    void setSaving(bool saving) override {
        FormDialog::setSaving(saving);
        m_attach->setEnabled(!saving);
        for (auto* remove : m_fileList->findChildren<QAbstractButton*>(QStringLiteral("removePickedFile")))
            remove->setEnabled(!saving);
    }

    // Optional text fields become JSON null when empty after trimming, so "  " gives null. Notes
    // are left out of the row entirely when blank. The id is the one made with the dialog, so
    // every save tries the same id.
    QJsonObject companyRow() const {
        auto orNull = [](const QString& text) {
            const QString trimmed = text.trimmed();
            return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
        };
        QJsonObject row{
            {QStringLiteral("id"), m_companyId},
            {QStringLiteral("name"), m_name->text().trimmed()},
            {QStringLiteral("industry"), orNull(m_industry->text())},
            {QStringLiteral("location"), orNull(m_location->text())},
            {QStringLiteral("website"), orNull(m_website->text())},
            {QStringLiteral("status"), m_status->currentText()},
            {QStringLiteral("interest_level"), m_level},
        };
        const QString notes = m_notes->toPlainText().trimmed();
        if (!notes.isEmpty())
            row.insert(QStringLiteral("notes"), notes);
        return row;
    }

    // Throws for a file over maxFileBytes, checked on both the reported size and the bytes read,
    // and for one whose bytes are missing. Each upload gets a new attachment id tied to companyId.
    static QCoro::Task<void> uploadOne(std::shared_ptr<AttachmentRepository> repository, QString companyId,
                                       kit::platform::PickedFile file) {
        if (file.size > AttachmentsSection::maxFileBytes ||
            (file.bytes && file.bytes->size() > AttachmentsSection::maxFileBytes))
            throw std::runtime_error(AttachmentsSection::tooLargeText(file.name).toStdString());
        if (!file.bytes)
            throw std::runtime_error("The file could not be read.");
        NewAttachment upload{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                             .recordId = companyId,
                             .fileName = file.name,
                             .bytes = *file.bytes,
                             .fileSize = file.size};
        // Named: GCC 12 destroys a braced temporary in a co_await expression twice.
        co_await repository->addAttachment(std::move(upload));
    }

    // The isSaving check keeps a second save from starting while one is in flight. The values are
    // copied out of the widgets first, because the write runs with only the container and the
    // copies.
    QCoro::Task<void> save() override {
        if (isSaving() || !validate())
            co_return;
        const QJsonObject row = companyRow();
        const QString companyId = m_companyId;
        const std::vector<kit::platform::PickedFile> files = m_files;
        // Messages after the close go to the window, which outlives the dialog.
        const QPointer<QWidget> messages(window());
        kit::ui::SnackBarOptions errorStyle;
        errorStyle.error = true;
        errorStyle.background = tokens(this).danger();
        errorStyle.textColor = tokens(this).onAccent();
        errorStyle.duration = std::chrono::seconds(10);
        // Shared by the write, which fills it, and the report, which reads it after the write has
        // finished.
        auto failures = std::make_shared<QStringList>();

        // The company is created first. If createCompany throws, the upload loop never runs. Files
        // are uploaded one at a time, in the order picked.
        Write write = [row, companyId, files,
                       failures](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            QJsonObject values = row;
            const std::shared_ptr<CompanyRepository> companies = container.read(companyRepositoryProvider);
            const std::shared_ptr<AttachmentRepository> attachments =
                container.read(attachmentRepositoryProvider);
            co_await companies->createCompany(values);
            // The company is saved: a file that fails is reported, not a reason to keep the dialog.
            for (const kit::platform::PickedFile& file : files) {
                try {
                    co_await uploadOne(attachments, companyId, file);
                } catch (...) {
                    const QString error = errorText(std::current_exception());
                    qWarning().noquote()
                        << QStringLiteral("Attachment upload failed for %1: %2").arg(file.name, error);
                    *failures << file.name + QStringLiteral(": ") + error;
                }
            }
        };
        // Shows nothing when every file uploaded or when the window is gone. With two failures,
        // the text is "Company saved. 2 file(s) failed to upload." followed by one "name: error"
        // line for each file.
        std::function<void()> report = [messages, failures, errorStyle] {
            if (failures->isEmpty() || !messages)
                return;
            kit::ui::showSnackBar(
                messages,
                QStringLiteral("Company saved. %1 file(s) failed to upload.\n").arg(failures->size()) +
                    failures->join(QLatin1Char('\n')),
                errorStyle);
        };
        co_await runSave(std::move(write), std::move(report));
    }

    // Made once, so that a save tried again after a lost answer stores one company.
    const QString m_companyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FormScrollArea* m_scroll;
    QLineEdit* m_name;
    StyledText* m_nameError;
    QComboBox* m_status;
    StarRow* m_stars;
    int m_level = 3;
    QLineEdit* m_industry;
    QLineEdit* m_location;
    QLineEdit* m_website;
    QPlainTextEdit* m_notes;
    IconTextButton* m_attach;
    QWidget* m_fileList;
    QVBoxLayout* m_fileRows;
    // Picked files in the order added. Both the rows and the snapshot taken by save come from this
    // list.
    std::vector<kit::platform::PickedFile> m_files;
};

} // namespace

// The QPointers let the detached task stop if the anchor or the container is deleted before it
// runs. The dialog is created by the factory once showDialog provides its handle, and is at most
// 520 wide.
void showAddCompanyDialog(QWidget* anchor, kit::state::ProviderContainer* container,
                          std::function<void()> onSaved) {
    QPointer<QWidget> self(anchor);
    QPointer<kit::state::ProviderContainer> held(container);
    kit::async::runDetached(
        [self, held, onSaved = std::move(onSaved)]() -> QCoro::Task<void> {
            if (!self || !held)
                co_return;
            std::function<QWidget*(kit::ui::DialogHandle<bool>)> build =
                [held, onSaved](kit::ui::DialogHandle<bool> handle) -> QWidget* {
                return new AddCompanyDialog(held, std::move(handle), onSaved);
            };
            kit::ui::DialogOptions options;
            options.maxWidth = 520;
            co_await kit::ui::showDialog<bool>(self, std::move(build), options);
        },
        QStringLiteral("Add company dialog"));
}

} // namespace vorlin
