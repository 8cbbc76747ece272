#pragma once

#include <state/consumer.h>

#include <QCoro/QCoroTask>
#include <QString>

class QLineEdit;
class QPushButton;

namespace vorlin {

class PaintedIcon;
class StyledText;

// "/settings/delete-account": says what a deletion removes, asks for the word DELETE and deletes the
// account with all its data. The router, not this screen, leaves for "/login" afterwards.
class DeleteAccountScreen : public kit::state::ConsumerWidget {
    Q_OBJECT

public:
    explicit DeleteAccountScreen(QWidget* parent = nullptr);

    // The typed text, trimmed and in upper case, is "DELETE".
    bool isConfirmed() const;
    bool isDeleting() const { return m_deleting; }
    bool isDeleted() const { return m_deleted; }

protected:
    void rebuild() override;

private:
    QCoro::Task<void> deleteAccount();
    void showState();

    bool m_deleting = false;
    bool m_deleted = false;
    QString m_error;

    StyledText* m_heading = nullptr;
    QLineEdit* m_confirmation = nullptr;
    StyledText* m_errorText = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_deleteIcon = nullptr;
    QWidget* m_deletedIcon = nullptr;
    QWidget* m_deleteRing = nullptr;
    StyledText* m_deleteLabel = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace vorlin
