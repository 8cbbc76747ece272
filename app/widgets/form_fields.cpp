#include "widgets/form_fields.h"

#include "core/app_theme.h"
#include "core/labels.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

PaintedIcon::PaintedIcon(const QString& icon, int size, VorlinColors::Token token, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_token(token) {
    setFixedSize(size, size);
}

void PaintedIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintIcon(painter, m_icon, QRectF(rect()), tokens(this).color(m_token));
}

StyledText* fieldCaption(const QString& text, QWidget* parent) {
    auto* label = new StyledText(text, TextRole::LabelMedium, parent);
    label->setColorToken(VorlinColors::mutedToken);
    return label;
}

QWidget* labelledField(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldCaption(label, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QLineEdit* formLineEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

QComboBox* formMenu(const QString& objectName, const QStringList& values, const QStringList& labels,
                    QWidget* parent) {
    auto* menu = new QComboBox(parent);
    menu->setObjectName(objectName);
    for (qsizetype i = 0; i < values.size(); ++i)
        menu->addItem(labels.value(i, values[i]), values[i]);
    return menu;
}

QComboBox* formMenu(const QString& objectName, const LabelTable& table, QWidget* parent) {
    QStringList labels;
    for (const LabelTable::Entry& entry : table.entries())
        labels << entry.second;
    return formMenu(objectName, table.values(), labels, parent);
}

void selectMenuValue(QComboBox* menu, const QString& value) {
    int index = menu->findData(value);
    if (index < 0) {
        menu->addItem(value, value);
        index = menu->count() - 1;
    }
    menu->setCurrentIndex(index);
}

QString menuValue(const QComboBox* menu) {
    return menu->currentData().toString();
}

FormScrollArea::FormScrollArea(QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void FormScrollArea::setForm(QWidget* form) {
    setWidget(form);
    form->setAutoFillBackground(false);
}

QSize FormScrollArea::sizeHint() const {
    if (!widget())
        return QScrollArea::sizeHint();
    return QSize(widget()->sizeHint().width(), widget()->sizeHint().height() + 2);
}

DialogButtonRow dialogButtonRow(const QString& mainLabel, const QString& objectNamePrefix, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(objectNamePrefix + QStringLiteral("Cancel"));
    setVariant(cancel, variant::text);
    auto* main = new QPushButton(mainLabel, parent);
    main->setObjectName(objectNamePrefix + QStringLiteral("Save"));
    row->addWidget(cancel);
    row->addWidget(main);
    return {row, cancel, main};
}

void closeThenRun(const kit::ui::DialogHandle<bool>& handle, std::function<void()> onSaved) {
    const kit::ui::DialogHandle<bool> dialog = handle;
    dialog.close(true);
    if (onSaved)
        onSaved();
}

DateFieldRow::DateFieldRow(const QString& icon, QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(10);
    m_icon = new PaintedIcon(icon, 20, VorlinColors::mutedToken, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new StyledText(QString(), TextRole::BodyLarge, this);
    m_text->setObjectName(QStringLiteral("dateFieldText"));
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_clear = new IconButton(QStringLiteral("close"), 16, this);
    m_clear->setObjectName(QStringLiteral("dateFieldClear"));
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setFixedSize(36, 36);
    m_clear->hide();
    connect(m_clear, &QAbstractButton::clicked, this, &DateFieldRow::cleared);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
}

void DateFieldRow::setText(const QString& text) {
    m_text->setText(text);
    QAbstractButton::setText(text);
}

QString DateFieldRow::shownText() const {
    return m_text->text();
}

void DateFieldRow::setClearVisible(bool visible) {
    m_clear->setVisible(visible);
}

QSize DateFieldRow::sizeHint() const {
    return QSize(160, 48);
}

void DateFieldRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VorlinColors& palette = tokens(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    if (underMouse() || isDown())
        painter.fillPath(path, isDown() ? palette.pressed() : palette.hover());
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? palette.accent() : palette.line(), focused ? 2 : 1));
    painter.drawPath(path);
}

void DateFieldRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void DateFieldRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace vorlin
