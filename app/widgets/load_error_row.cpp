/*
 * Builds a row with the error text on the left, wrapped, in the danger colour and taking all spare
 * width, and a text-style Retry button on the right, centred vertically. setError puts "Error: "
 * before the message, and text() reads back what is shown.
 */
#include "widgets/load_error_row.h"

#include "core/app_theme.h"
#include "core/vorlin_colors.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vorlin {

LoadErrorRow::LoadErrorRow(const QString& name, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_text = new StyledText(QString(), TextRole::BodySmall, this);
    m_text->setObjectName(name + QStringLiteral("Text"));
    m_text->setColorToken(VorlinColors::dangerToken);
    m_text->setWrap(true);
    row->addWidget(m_text, 1);
    m_retry = new QPushButton(QStringLiteral("Retry"), this);
    m_retry->setObjectName(name + QStringLiteral("Retry"));
    setVariant(m_retry, variant::text);
    // The callback is moved into the lambda and tested there, so an empty onRetry still gives a
    // Retry button, one that does nothing when clicked.
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry)
            onRetry();
    });
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
}

void LoadErrorRow::setError(const QString& error) {
    m_text->setText(QStringLiteral("Error: ") + error);
}

QString LoadErrorRow::text() const {
    return m_text->text();
}

} // namespace vorlin
