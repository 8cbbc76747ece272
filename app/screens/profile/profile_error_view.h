#pragma once

// The profile's view of a failed load.

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "providers/repository_providers.h"
#include "widgets/form_dialog.h"
#include "widgets/row_list.h"

#include <state/consumer.h>
#include <ui/dialog.h>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vorlin {

class FormScrollArea;
class StyledText;

// A failed load: an error icon, the title, the message and "Retry" ("profileErrorRetry"), outlined or
// filled.
class ProfileErrorView : public QWidget {
public:
    ProfileErrorView(std::function<void()> onRetry, QWidget* parent = nullptr,
                     const QString& title = QStringLiteral("Something went wrong"), bool filledRetry = false);
    void setMessage(const QString& message);
    QString message() const;

private:
    StyledText* m_message;
};

} // namespace vorlin
