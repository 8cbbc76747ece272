#pragma once

#include "models/interview_prep.h"

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QPair>
#include <QString>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vorlin {

class LoadFailure;
class RowList;

// The category keys in the order of the sections, each with its label.
const QList<QPair<QString, QString>>& interviewCategories();

// "1 variant", "2 variants", or "No answers yet".
QString variantCountText(int count);

// The user's interview questions under their categories, each an expandable card with its answer
// variants, and the dialogs that add and edit them. Gives a user the starter questions on the first
// load.
class InterviewPrepTab : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit InterviewPrepTab(QWidget* parent = nullptr);

    QPushButton* questionButton() const { return m_fab; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class QuestionCard;

    // `editing` is the stored record the dialog edits (none for a new one); the dialog starts from `start`.
    void showQuestionDialog(std::optional<InterviewQuestion> editing, InterviewQuestion start);
    void showAnswerDialog(QString questionId, std::optional<InterviewAnswer> editing, InterviewAnswer start);
    QCoro::Task<void> setDefault(InterviewAnswer answer);
    QCoro::Task<void> confirmDeleteQuestion(InterviewQuestion question);
    QCoro::Task<void> confirmDeleteAnswer(InterviewAnswer answer);
    // The loaded variants of the question of `chosen` that are default, other than `chosen`, unmarked.
    QList<InterviewAnswer> clearedDefaults(const InterviewAnswer& chosen);
    void refresh();
    void placeButton();

    QStackedWidget* m_body;
    QWidget* m_loading;
    LoadFailure* m_error;
    QWidget* m_empty;
    RowList* m_list;
    QPushButton* m_fab;
};

} // namespace vorlin
