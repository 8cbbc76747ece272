#include "widgets/unsaved_work_guard.h"

#include "core/app_theme.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/leave_guard.h>
#include <ui/dialog.h>

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace vorlin {

namespace {

enum class LeaveChoice { discard, save };

QCoro::Task<std::optional<LeaveChoice>> askAboutUnsavedWork(QWidget* anchor, QString name, QString title,
                                                            QString message) {
    std::function<QWidget*(kit::ui::DialogHandle<LeaveChoice>)> build =
        [name, title, message](kit::ui::DialogHandle<LeaveChoice> dialog) {
            auto* content = new QWidget;
            content->setObjectName(name + QStringLiteral("Dialog"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            auto* heading = new StyledText(title, TextRole::TitleLarge, content);
            heading->setObjectName(name + QStringLiteral("Title"));
            column->addWidget(heading);
            auto* text = new StyledText(message, TextRole::BodyMedium, content);
            text->setObjectName(name + QStringLiteral("Message"));
            text->setWrap(true);
            column->addWidget(text);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            auto* discard = new QPushButton(QStringLiteral("Discard"), content);
            discard->setObjectName(name + QStringLiteral("Discard"));
            setVariant(discard, variant::text);
            buttons->addWidget(discard);
            buttons->addStretch(1);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
            cancel->setObjectName(name + QStringLiteral("Cancel"));
            setVariant(cancel, variant::text);
            buttons->addWidget(cancel);
            auto* save = new QPushButton(QStringLiteral("Save"), content);
            save->setObjectName(name + QStringLiteral("Save"));
            kit::ui::setDialogMainButton(save);
            buttons->addWidget(save);
            column->addLayout(buttons);
            content->setFocusProxy(save);
            QObject::connect(discard, &QPushButton::clicked, content,
                             [dialog] { dialog.close(LeaveChoice::discard); });
            QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog.cancel(); });
            QObject::connect(save, &QPushButton::clicked, content,
                             [dialog] { dialog.close(LeaveChoice::save); });
            return content;
        };
    kit::ui::DialogOptions options;
    options.maxWidth = 460;
    co_return co_await kit::ui::showDialog<LeaveChoice>(anchor, std::move(build), options);
}

} // namespace

namespace {

QCoro::Task<bool> askThenSave(QPointer<QWidget> self, std::shared_ptr<UnsavedWork> work) {
    if (!self || !work->holdsWork || !work->holdsWork())
        co_return true;
    const QString message = work->message ? work->message() : QString();
    const std::optional<LeaveChoice> choice =
        co_await askAboutUnsavedWork(self, work->name, work->title, message);
    if (!self || !choice)
        co_return false;
    if (*choice == LeaveChoice::discard)
        co_return true;
    if (!work->save)
        co_return false;
    const bool stored = co_await work->save();
    co_return self&& stored;
}

} // namespace

void guardUnsavedWork(QWidget* page, UnsavedWork work) {
    auto shared = std::make_shared<UnsavedWork>(std::move(work));
    QPointer<QWidget> self(page);
    kit::routing::setLeaveGuard(page,
                                {.holdsWork = [shared] { return shared->holdsWork && shared->holdsWork(); },
                                 .ask = [self, shared] { return askThenSave(self, shared); }});
}

} // namespace vorlin
