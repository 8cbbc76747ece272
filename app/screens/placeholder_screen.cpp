/*
 * Shows a route's title, centred in the large headline style.
 */
#include "placeholder_screen.h"

#include "core/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorlin {

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("screenTitle"));
    // The title is shown as plain text, not parsed as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    setTextRole(label, TextRole::HeadlineLarge);
    layout->addWidget(label);
}

} // namespace vorlin
