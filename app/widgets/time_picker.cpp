/*
 * Builds the modal hour-and-minute picker behind showTimePicker. showTimePicker hands
 * kit::ui::showDialog a builder that makes a TimePicker on the dialog's handle; the picker shows
 * two wrapping two-digit spin boxes and a button row, and ends the dialog through that handle,
 * closing it with the two values on OK or cancelling it on Cancel.
 */
#include "widgets/time_picker.h"

#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <ui/dialog.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// Two digits always, and round from the last value to the first.
class TwoDigitSpin : public QSpinBox {
public:
    TwoDigitSpin(int maximum, int value, QWidget* parent)
        : QSpinBox(parent) {
        // With wrapping, stepping up from maximum gives 0 and down from 0 gives maximum: 23 up
        // becomes 00 for the hour.
        setRange(0, maximum);
        setWrapping(true);
        // The range is set first, so the starting value is clamped to 0..maximum.
        setValue(value);
        setAlignment(Qt::AlignCenter);
        setMinimumWidth(88);
        QFont big = font();
        big.setPixelSize(28);
        setFont(big);
    }

protected:
    QString textFromValue(int value) const override {
        // Pads with zeros to two digits: 7 shows as 07.
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

class TimePicker : public QWidget {
public:
    TimePicker(kit::ui::DialogHandle<QTime> handle, QTime initial)
        : m_handle(std::move(handle)) {
        setObjectName(QStringLiteral("timePicker"));
        if (!initial.isValid())
            initial = QTime(0, 0);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(new StyledText(QStringLiteral("Select time"), TextRole::TitleMedium, this));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        m_hour = new TwoDigitSpin(23, initial.hour(), this);
        m_hour->setObjectName(QStringLiteral("timePickerHour"));
        row->addWidget(m_hour);
        row->addWidget(new StyledText(QStringLiteral(":"), TextRole::HeadlineMedium, this));
        m_minute = new TwoDigitSpin(59, initial.minute(), this);
        m_minute->setObjectName(QStringLiteral("timePickerMinute"));
        row->addWidget(m_minute);
        row->addStretch(1);
        column->addLayout(row);
        DialogButtonRow buttons = dialogButtonRow(QStringLiteral("OK"), QStringLiteral("timePicker"), this);
        connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        connect(buttons.main, &QPushButton::clicked, this, [this] { pick(); });
        column->addLayout(buttons.layout);
        // Focus given to the picker goes to the hour box.
        setFocusProxy(m_hour);
    }

private:
    void pick() {
        // Commits digits typed but not yet accepted, so a value typed without leaving the box is
        // the one used.
        m_hour->interpretText();
        m_minute->interpretText();
        // Both values lie within their spin ranges, so the time built here is always valid.
        m_handle.close(QTime(m_hour->value(), m_minute->value()));
    }

    kit::ui::DialogHandle<QTime> m_handle;
    QSpinBox* m_hour;
    QSpinBox* m_minute;
};

} // namespace

QCoro::Task<std::optional<QTime>> showTimePicker(QWidget* anchor, QTime initial) {
    std::function<QWidget*(kit::ui::DialogHandle<QTime>)> build =
        [initial](kit::ui::DialogHandle<QTime> handle) -> QWidget* {
        return new TimePicker(std::move(handle), initial);
    };
    kit::ui::DialogOptions options;
    options.maxWidth = 320;
    // The dialog is at most 320 pixels wide; its result is passed on as it comes.
    co_return co_await kit::ui::showDialog<QTime>(anchor, std::move(build), options);
}

} // namespace vorlin
