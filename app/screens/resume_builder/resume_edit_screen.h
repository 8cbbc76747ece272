#pragma once

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kit::ui {
class CenteredMessage;
class ProgressRing;
} // namespace kit::ui

namespace vorlin {

class IconButton;
class LoadFailure;
class MarkdownView;

// One stored resume: its title and Markdown to edit, a preview, Save, Copy as markdown, Export as PDF
// and Delete. The inputs are filled once from the first load.
class ResumeEditScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ResumeEditScreen(QString id, QWidget* parent = nullptr);

    bool isPreview() const { return m_preview; }
    bool isSaving() const { return m_saving; }
    QMenu* menu() const { return m_menu; }

    // The file name offered for the export of a title.
    static QString proposedFileName(const QString& title);

    QCoro::Task<void> save();
    QCoro::Task<void> exportPdf();
    QCoro::Task<void> deleteResume();
    void copyMarkdown();

protected:
    void rebuild() override;

private:
    QCoro::Task<bool> store();
    bool holdsEdits() const;
    void setPreview(bool preview);
    void setSaving(bool saving);
    void run(QCoro::Task<void> task, const QString& context);

    QString m_id;
    bool m_preview = false;
    bool m_saving = false;
    bool m_populated = false;
    bool m_deleted = false;
    QString m_storedTitle;
    QString m_storedContent;

    IconButton* m_previewToggle;
    IconButton* m_menuButton;
    QMenu* m_menu;
    QStackedWidget* m_body;
    QWidget* m_loading;
    kit::ui::CenteredMessage* m_message;
    LoadFailure* m_failure;
    QWidget* m_editor;
    QLineEdit* m_title;
    QStackedWidget* m_contentStack;
    QPlainTextEdit* m_content;
    MarkdownView* m_markdown;
    QPushButton* m_export;
    QPushButton* m_save;
    kit::ui::ProgressRing* m_saveRing;
};

} // namespace vorlin
