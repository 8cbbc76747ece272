/*
 * Builds the widget shown when a profile load fails: a centred column of a danger-coloured error
 * icon, a title, a wrapped message and a Retry button. The message starts empty and is read and
 * written through setMessage and message; Retry calls the callback given to the constructor.
 */
#include "screens/profile/profile_error_view.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "core/icons.h"
#include "widgets/date_picker.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vorlin {

ProfileErrorView::ProfileErrorView(std::function<void()> onRetry, QWidget* parent, const QString& titleText,
                                   bool filledRetry)
    : QWidget(parent) {
    setObjectName(QStringLiteral("profileErrorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // Equal stretches above and below centre the column vertically.
    column->addStretch(1);
    auto* icon = new PaintedIcon(QStringLiteral("error_outline"), 48, VorlinColors::dangerToken, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new StyledText(titleText, TextRole::TitleMedium, this);
    title->setObjectName(QStringLiteral("profileErrorTitle"));
    title->setWeight(QFont::DemiBold);
    title->setHorizontalAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // Empty until setMessage gives it the error text.
    m_message = new StyledText(QString(), TextRole::BodySmall, this);
    m_message->setObjectName(QStringLiteral("profileErrorMessage"));
    m_message->setColorToken(VorlinColors::mutedToken);
    m_message->setWrap(true);
    m_message->setHorizontalAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(460);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    QPushButton* retry = nullptr;
    // Either style of Retry button gets the same object name, so lookups by "profileErrorRetry"
    // find it.
    if (filledRetry) {
        retry = new QPushButton(QStringLiteral("Retry"), this);
    } else {
        retry = new TokenIconButton(QStringLiteral("refresh"), VorlinColors::accentToken,
                                    QStringLiteral("Retry"), this);
        setVariant(retry, variant::outlined);
    }
    retry->setObjectName(QStringLiteral("profileErrorRetry"));
    // The callback is copied into the slot; an empty std::function makes Retry do nothing.
    connect(retry, &QPushButton::clicked, this, [onRetry] {
        if (onRetry)
            onRetry();
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ProfileErrorView::setMessage(const QString& message) {
    m_message->setText(message);
}

QString ProfileErrorView::message() const {
    return m_message->text();
}

} // namespace vorlin
