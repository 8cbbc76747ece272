#pragma once

#include "models/resume.h"

#include <state/consumer.h>
#include <state/state.h>

#include <QList>
#include <QString>

class QListView;
class QPushButton;
class QStackedWidget;

namespace kit::ui {
class CenteredMessage;
class RefreshableArea;
} // namespace kit::ui

namespace vorlin {

class EmptyState;
class ResumeListModel;

// The signed-in user's resumes, newest first; empty without a user. Invalidated by the builder and the
// editor after they change a resume.
extern const kit::state::FutureProvider<QList<Resume>> resumesProvider;

// "role • @ company • Mar 5, 2026": the parts that are present, the date in local time.
QString resumeSubtitle(const Resume& resume);

// The stored resumes, one tile each; a tile opens the editor, "New resume" the builder.
class ResumesListScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit ResumesListScreen(QWidget* parent = nullptr);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void push(const QString& location);
    void placeFloatingButton();

    QStackedWidget* m_body;
    QWidget* m_loading;
    kit::ui::CenteredMessage* m_failure;
    EmptyState* m_empty;
    kit::ui::RefreshableArea* m_refreshable;
    QListView* m_list;
    ResumeListModel* m_model;
    QPushButton* m_newResume;
};

} // namespace vorlin
