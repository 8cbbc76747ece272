/*
 * Asks before a page holding unsaved work is left, through the routing leave guard.
 * guardUnsavedWork keeps the page's UnsavedWork in a shared pointer and registers a guard whose
 * holdsWork checks it and whose ask runs askThenSave; that shows the dialog built by
 * askAboutUnsavedWork and turns the choice into whether leaving may go on. askToDropTypedText
 * shows the same dialog with no Save button. After each await the page is checked again through a
 * QPointer, since it can be destroyed while the dialog is open.
 */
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

// Cancelling is not a value here: the dialog then completes with an empty optional.
enum class LeaveChoice { discard, save };

// "Discard", then "Cancel" and "Save" (the default); without `canSave`, "Discard" and "Keep editing" (the
// default). Cancelling (as Escape and the barrier) keeps the page.
QCoro::Task<std::optional<LeaveChoice>> askAboutUnsavedWork(QWidget* anchor, QString name, QString title,
                                                            QString message, bool canSave) {
    std::function<QWidget*(kit::ui::DialogHandle<LeaveChoice>)> build =
        [name, title, message, canSave](kit::ui::DialogHandle<LeaveChoice> dialog) {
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
            auto* cancel =
                new QPushButton(canSave ? QStringLiteral("Cancel") : QStringLiteral("Keep editing"), content);
            cancel->setObjectName(name + QStringLiteral("Cancel"));
            buttons->addWidget(cancel);
            QObject::connect(discard, &QPushButton::clicked, content,
                             [dialog] { dialog.close(LeaveChoice::discard); });
            QObject::connect(cancel, &QPushButton::clicked, content, [dialog] { dialog.cancel(); });
            // Without canSave, the cancel button, labelled Keep editing, is the main button and
            // keeps its default look; with it, cancel becomes a text button and Save is the main
            // one.
            QPushButton* main = cancel;
            if (canSave) {
                setVariant(cancel, variant::text);
                main = new QPushButton(QStringLiteral("Save"), content);
                main->setObjectName(name + QStringLiteral("Save"));
                buttons->addWidget(main);
                QObject::connect(main, &QPushButton::clicked, content,
                                 [dialog] { dialog.close(LeaveChoice::save); });
            }
            kit::ui::setDialogMainButton(main);
            // Focus given to the dialog's content goes to the main button.
            content->setFocusProxy(main);
            column->addLayout(buttons);
            return content;
        };
    kit::ui::DialogOptions options;
    options.maxWidth = 460;
    co_return co_await kit::ui::showDialog<LeaveChoice>(anchor, std::move(build), options);
}

} // namespace

namespace {

QCoro::Task<bool> askThenSave(QPointer<QWidget> self, std::shared_ptr<UnsavedWork> work) {
    // A missing holdsWork, or one that returns false, lets the page go without asking.
    if (!self || !work->holdsWork || !work->holdsWork())
        co_return true;
    const QString message = work->message ? work->message() : QString();
    const std::optional<LeaveChoice> choice =
        co_await askAboutUnsavedWork(self, work->name, work->title, message, bool(work->save));
    // A cancelled dialog, or a page destroyed while it was open, gives false.
    if (!self || !choice)
        co_return false;
    if (*choice == LeaveChoice::discard)
        co_return true;
    // Save is only offered when work->save is set; this keeps an empty function from being called.
    if (!work->save)
        co_return false;
    const bool stored = co_await work->save();
    // Leaving goes on only if the page still exists and save reported the work stored; a failed
    // save gives false and the page stays.
    co_return self&& stored;
}

} // namespace

QCoro::Task<bool> askToDropTypedText(QWidget* page) {
    QPointer<QWidget> self(page);
    const std::optional<LeaveChoice> choice = co_await askAboutUnsavedWork(
        page, QStringLiteral("unsavedChanges"), QStringLiteral("Unsaved changes"),
        QStringLiteral("What you typed on this page is not saved."), false);
    // True only for Discard with the page still alive; Keep editing, Escape or a destroyed page
    // give false.
    co_return self&& choice == LeaveChoice::discard;
}

void guardUnsavedWork(QWidget* page, UnsavedWork work) {
    // The shared copy lets both guard functions use one UnsavedWork and keeps it alive as long as
    // the guard holds them.
    auto shared = std::make_shared<UnsavedWork>(std::move(work));
    QPointer<QWidget> self(page);
    kit::routing::setLeaveGuard(page,
                                {.holdsWork = [shared] { return shared->holdsWork && shared->holdsWork(); },
                                 .ask = [self, shared] { return askThenSave(self, shared); }});
}

} // namespace vorlin
