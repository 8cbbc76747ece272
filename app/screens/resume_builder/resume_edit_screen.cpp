#include "screens/resume_builder/resume_edit_screen.h"

#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "providers/resume_providers.h"
#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "services/resume_pdf.h"
#include "widgets/app_bar.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/menu_placement.h"
#include "widgets/unsaved_work_guard.h"

#include <async/async.h>
#include <platform/platform.h>
#include <routing/router.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/error_text.h>
#include <ui/keyboard.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <stdexcept>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProviderFamily;
using kit::state::Ref;

namespace {

const FutureProviderFamily<std::optional<Resume>, QString> resumeProvider{
    [](Ref& ref, const QString& id) -> QCoro::Task<std::optional<Resume>> {
        const std::shared_ptr<ResumeRepository> repository = ref.watch(resumeRepositoryProvider);
        co_return co_await repository->fetchOne(id);
    },
    {.autoDispose = true, .name = "resume"}};

void failureSnack(QWidget* anchor, const QString& text) {
    kit::ui::SnackBarOptions options;
    options.error = true;
    kit::ui::showSnackBar(anchor, text, options);
}

// A menu entry drawn in the error colour; a click runs its action and closes the menu.
class DangerEntry : public QLabel {
public:
    DangerEntry(const QString& text, QAction* action, QMenu* menu)
        : QLabel(text, menu)
        , m_action(action)
        , m_menu(menu) {
        setTextFormat(Qt::PlainText);
        setContentsMargins(12, 6, 24, 6);
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel:hover { background: %2; }")
                          .arg(tokens(menu).danger().name(QColor::HexArgb),
                               tokens(menu).hover().name(QColor::HexArgb)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_menu->hide();
            m_action->trigger();
        }
    }

private:
    QAction* m_action;
    QMenu* m_menu;
};

} // namespace

ResumeEditScreen::ResumeEditScreen(QString id, QWidget* parent)
    : ConsumerWidget(parent)
    , m_id(std::move(id)) {
    setObjectName(QStringLiteral("resumeEditScreen"));
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("resumeEditBody"));
    auto* page = new ScaffoldPage(QStringLiteral("Edit Resume"), m_body, {}, this);
    page->appBar()->setAutoBack(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);

    m_previewToggle = new IconButton(QStringLiteral("visibility"), 22, page);
    m_previewToggle->setObjectName(QStringLiteral("resumePreviewToggle"));
    m_previewToggle->setToolTip(QStringLiteral("Preview"));
    connect(m_previewToggle, &QAbstractButton::clicked, this, [this] { setPreview(!m_preview); });
    page->appBar()->addAction(m_previewToggle);

    m_menuButton = new IconButton(QStringLiteral("more_vert"), 22, page);
    m_menuButton->setObjectName(QStringLiteral("resumeMenuButton"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("resumeEditMenu"));
    QAction* copy = m_menu->addAction(QStringLiteral("Copy as markdown"));
    copy->setData(QStringLiteral("copy"));
    connect(copy, &QAction::triggered, this, [this] { copyMarkdown(); });
    QAction* pdf = m_menu->addAction(QStringLiteral("Export as PDF"));
    pdf->setData(QStringLiteral("pdf"));
    connect(pdf, &QAction::triggered, this,
            [this] { run(exportPdf(), QStringLiteral("Exporting a resume")); });
    m_menu->addSeparator();
    auto* remove = new QWidgetAction(m_menu);
    remove->setText(QStringLiteral("Delete"));
    remove->setData(QStringLiteral("delete"));
    remove->setDefaultWidget(new DangerEntry(QStringLiteral("Delete"), remove, m_menu));
    m_menu->addAction(remove);
    connect(remove, &QAction::triggered, this,
            [this] { run(deleteResume(), QStringLiteral("Deleting a resume")); });
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] { popupInWindow(m_menu, m_menuButton); });
    page->appBar()->addAction(m_menuButton);

    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("resumeEditLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new kit::ui::ProgressRing(m_loading), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_message = new kit::ui::CenteredMessage(QString(), m_body);
    m_message->setObjectName(QStringLiteral("resumeEditMessage"));
    m_body->addWidget(m_message);
    m_failure = new LoadFailure(
        {.name = QStringLiteral("resumeEditFailure"), .prefix = QStringLiteral("Failed to load: ")},
        [this] { invalidate(resumeProvider(m_id)); }, m_body);
    m_body->addWidget(m_failure);

    m_editor = new QWidget(m_body);
    m_editor->setObjectName(QStringLiteral("resumeEditor"));
    auto* editing = new QVBoxLayout(m_editor);
    editing->setContentsMargins(16, 16, 16, 16);
    editing->setSpacing(12);
    m_title = formLineEdit(QStringLiteral("resumeTitleField"), m_editor);
    editing->addWidget(labelledField(QStringLiteral("Title"), m_title, m_editor));
    m_contentStack = new QStackedWidget(m_editor);
    m_content = new QPlainTextEdit(m_contentStack);
    m_content->setObjectName(QStringLiteral("resumeContentField"));
    QFont mono(QStringLiteral("Menlo"));
    mono.setPointSize(13);
    mono.setStyleHint(QFont::Monospace);
    m_content->setFont(mono);
    m_contentStack->addWidget(m_content);
    m_markdown = new MarkdownView(m_contentStack);
    m_markdown->setObjectName(QStringLiteral("resumePreview"));
    m_contentStack->addWidget(m_markdown);
    editing->addWidget(m_contentStack, 1);
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        if (m_preview)
            m_markdown->setMarkdownText(m_content->toPlainText());
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_export = new QPushButton(vorlinIcon(QStringLiteral("picture_as_pdf"), false, tokens(this).accent()),
                               QStringLiteral("Export PDF"), m_editor);
    m_export->setObjectName(QStringLiteral("resumeExportButton"));
    setVariant(m_export, variant::outlined);
    connect(m_export, &QPushButton::clicked, this,
            [this] { run(exportPdf(), QStringLiteral("Exporting a resume")); });
    m_save = new QPushButton(vorlinIcon(QStringLiteral("save"), false, tokens(this).onAccent()),
                             QStringLiteral("Save"), m_editor);
    m_save->setObjectName(QStringLiteral("resumeSaveButton"));
    setVariant(m_save, variant::filled);
    m_saveRing = new kit::ui::ProgressRing(16, 2, m_save);
    m_saveRing->setObjectName(QStringLiteral("resumeSaveProgress"));
    m_saveRing->setColor(tokens(this).onAccent());
    m_saveRing->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { run(save(), QStringLiteral("Saving a resume")); });
    buttons->addWidget(m_export, 1);
    buttons->addWidget(m_save, 1);
    editing->addLayout(buttons);
    m_body->addWidget(m_editor);
    guardUnsavedWork(this, {.holdsWork = [this] { return holdsEdits(); },
                            .message =
                                [this] {
                                    const QString title = m_storedTitle.trimmed();
                                    return QStringLiteral("Your changes to ") +
                                           (title.isEmpty() ? QStringLiteral("Untitled") : title) +
                                           QStringLiteral(" are not saved.");
                                },
                            .save = [this] { return store(); }});
}

bool ResumeEditScreen::holdsEdits() const {
    return m_populated && !m_deleted &&
           (m_title->text() != m_storedTitle || m_content->toPlainText() != m_storedContent);
}

void ResumeEditScreen::rebuild() {
    const AsyncValue<std::optional<Resume>> resume = watch(resumeProvider(m_id));
    if (resume.hasValue()) {
        if (!resume.value()) {
            m_message->setText(QStringLiteral("Resume not found."));
            m_body->setCurrentWidget(m_message);
            return;
        }
        if (!m_populated) {
            m_populated = true;
            m_storedTitle = resume.value()->title;
            m_storedContent = resume.value()->content;
            m_title->setText(m_storedTitle);
            m_content->setPlainText(m_storedContent);
            m_body->setCurrentWidget(m_editor);
            // The page opens in its first input once it has one, unless the user has gone elsewhere.
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == this || (isAncestorOf(focus) && !m_editor->isAncestorOf(focus)))
                m_title->setFocus(Qt::OtherFocusReason);
        }
        m_body->setCurrentWidget(m_editor);
    } else if (resume.hasError()) {
        m_failure->setError(resume.errorText());
        m_body->setCurrentWidget(m_failure);
    } else {
        m_body->setCurrentWidget(m_loading);
    }
}

void ResumeEditScreen::setPreview(bool preview) {
    m_preview = preview;
    m_previewToggle->setIconName(preview ? QStringLiteral("edit") : QStringLiteral("visibility"));
    m_previewToggle->setToolTip(preview ? QStringLiteral("Edit") : QStringLiteral("Preview"));
    if (preview) {
        m_markdown->setMarkdownText(m_content->toPlainText());
        m_markdown->flush();
    }
    m_contentStack->setCurrentWidget(preview ? static_cast<QWidget*>(m_markdown) : m_content);
}

void ResumeEditScreen::setSaving(bool saving) {
    m_saving = saving;
    m_save->setEnabled(!saving);
    // The ring takes the icon's place.
    m_save->setIcon(saving ? QIcon() : vorlinIcon(QStringLiteral("save"), false, tokens(this).onAccent()));
    m_saveRing->setVisible(saving);
    if (saving) {
        const QFontMetrics metrics(m_save->font());
        const int textWidth = metrics.horizontalAdvance(m_save->text());
        m_saveRing->move((m_save->width() - textWidth) / 2 - 16 - 8, (m_save->height() - 16) / 2);
    }
}

void ResumeEditScreen::run(QCoro::Task<void> task, const QString& context) {
    kit::async::runDetached(std::move(task), context);
}

QString ResumeEditScreen::proposedFileName(const QString& title) {
    QString name = title.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Resume");
    // A slash would name a folder in the save dialog.
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name + QStringLiteral(".pdf");
}

QCoro::Task<void> ResumeEditScreen::save() {
    co_await store();
}

QCoro::Task<bool> ResumeEditScreen::store() {
    if (m_saving)
        co_return false;
    kit::async::Mounted<QWidget> mounted(this);
    setSaving(true);
    const QString typedTitle = m_title->text();
    const QString typedContent = m_content->toPlainText();
    const QString trimmed = typedTitle.trimmed();
    const ResumeRepository::ResumeEdit edit{typedContent,
                                            trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed};
    const std::shared_ptr<ResumeRepository> repository = read(resumeRepositoryProvider);
    QString failure;
    try {
        co_await repository->update(m_id, edit);
    } catch (const std::exception& error) {
        failure = kit::ui::errorText(std::current_exception());
    }
    if (!mounted)
        co_return failure.isNull();
    if (failure.isNull()) {
        // What was typed is what is stored now, though the stored title is the trimmed one.
        m_storedTitle = typedTitle;
        m_storedContent = typedContent;
        invalidate(resumeProvider(m_id));
        invalidate(resumesProvider);
        kit::ui::showSnackBar(this, QStringLiteral("Saved."));
    } else {
        failureSnack(this, QStringLiteral("Failed to save: ") + failure);
    }
    setSaving(false);
    co_return failure.isNull();
}

void ResumeEditScreen::copyMarkdown() {
    kit::platform::Platform::instance().clipboard().setText(m_content->toPlainText());
    kit::ui::showSnackBar(this, QStringLiteral("Copied as markdown."));
}

QCoro::Task<void> ResumeEditScreen::exportPdf() {
    kit::async::Mounted<QWidget> mounted(this);
    QString failure;
    try {
        const QString title = m_title->text().trimmed();
        const QByteArray bytes = buildResumePdf(m_content->toPlainText(), title).bytes;
        kit::platform::SaveOptions options;
        options.dialogTitle = QStringLiteral("Save resume PDF");
        options.suggestedName = proposedFileName(title);
        options.allowedExtensions = {QStringLiteral("pdf")};
        const std::optional<QString> path = co_await kit::ui::keepingFocus(
            [&] { return kit::platform::Platform::instance().filePicker().saveFile(options); });
        if (!path)
            co_return;
        QSaveFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(QStringLiteral("%1 (%2)").arg(file.errorString(), *path).toStdString());
        if (mounted)
            kit::ui::showSnackBar(this, QStringLiteral("Saved to ") + *path);
        co_return;
    } catch (const std::exception& error) {
        failure = kit::ui::errorText(std::current_exception());
    }
    if (mounted)
        failureSnack(this, QStringLiteral("PDF export failed: ") + failure);
}

QCoro::Task<void> ResumeEditScreen::deleteResume() {
    kit::async::Mounted<QWidget> mounted(this);
    const bool yes = co_await kit::ui::confirmDialog(
        this, QStringLiteral("Delete this resume?"),
        QStringLiteral("This is permanent. The job description and content will be removed."),
        QStringLiteral("Cancel"), QStringLiteral("Delete"),
        AppTheme::colorScheme(brightnessOf(tokens(this)), tokens(this)).error);
    if (!yes || !mounted)
        co_return;
    const std::shared_ptr<ResumeRepository> repository = read(resumeRepositoryProvider);
    QString failure;
    try {
        co_await repository->deleteResume(m_id);
    } catch (const std::exception& error) {
        failure = kit::ui::errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    if (!failure.isNull()) {
        failureSnack(this, QStringLiteral("Failed to delete: ") + failure);
        co_return;
    }
    m_deleted = true;
    invalidate(resumesProvider);
    if (auto* router = kit::routing::Router::of(this))
        router->go(QStringLiteral("/resumes"));
}

} // namespace vorlin
