/*
 * Builds the error line of a dialog. The constructor lays out the wrapped, danger-coloured text
 * and an optional Retry button, then hides the widget. setError then shows it or hides it again.
 */
#include "widgets/dialog_error_text.h"

#include "core/vorlin_colors.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vorlin {

DialogErrorText::DialogErrorText(const Setup& setup, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_prefix(setup.prefix) {
    setObjectName(setup.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_text = new StyledText(QString(), setup.role, this);
    m_text->setObjectName(setup.name + QStringLiteral("Text"));
    m_text->setColorToken(VorlinColors::dangerToken);
    m_text->setWrap(true);
    row->addWidget(m_text, 1);
    if (onRetry) {
        auto* retry = new QPushButton(QStringLiteral("Retry"), this);
        retry->setObjectName(setup.name + QStringLiteral("Retry"));
        setVariant(retry, variant::text);
        // onRetry is moved into the lambda, so the connection holds the only copy.
        connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
        row->addWidget(retry, 0, Qt::AlignVCenter);
    }
    hide();
}

void DialogErrorText::setError(const QString& error) {
    // An empty error clears the text instead of leaving the bare prefix. With prefix "Save: " and
    // error "", nothing is shown and the line hides.
    m_text->setText(error.isEmpty() ? QString() : m_prefix + error);
    setVisible(!error.isEmpty());
}

QString DialogErrorText::text() const {
    return m_text->text();
}

} // namespace vorlin
