/*
 * Shows the user's jobs as cards, edits them in a dialog, and lets the user drag them into a new
 * order. JobHistoryTab hands EntryListTab the provider, the repository calls and JobHistoryDialog,
 * and makeTile turns each loaded job into a card. The corner "Reorder" control copies the loaded
 * list into m_working; while m_working is set, rebuild shows a JobReorderView instead of the list.
 * The view's drag handles report each move through a callback that edits m_working and refills the
 * view. "Done" writes m_working through the repository, invalidates the provider and leaves
 * reorder mode, while "Cancel" just drops m_working.
 */
#include "screens/profile/job_history_tab.h"

#include "providers/profile_providers.h"
#include "repositories/repository_support.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/dialog.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlin {

using kit::state::AsyncValue;

namespace {

// Add or edit form for one job. The achievements live in m_achievements until save, and the rows
// under the achievement input are rebuilt from that list after every change.
class JobHistoryDialog : public EntryDialog {
public:
    using Save = EntryListTab<JobHistory>::Save;

    JobHistoryDialog(kit::ui::DialogHandle<bool> handle, std::optional<JobHistory> job, Save onSave)
        : EntryDialog(std::move(handle), QStringLiteral("job"),
                      job ? QStringLiteral("Edit Job") : QStringLiteral("Add Job"), job.has_value())
        , m_job(std::move(job))
        , m_onSave(std::move(onSave))
        , m_newId(repository::newRowId()) {
        QWidget* f = formWidget();
        m_company = formTextField(QStringLiteral("jobCompanyField"), QStringLiteral("Company *"), {}, {}, f);
        form()->addWidget(m_company.box);
        m_title = formTextField(QStringLiteral("jobTitleField"), QStringLiteral("Job Title *"), {}, {}, f);
        form()->addWidget(m_title.box);

        // An empty start date opens the picker on 1 January of the year before the current one.
        m_dates = new DateSpanFields(this, form(), QStringLiteral("job"), QStringLiteral("Current Position"),
                                     [] { return QDate(QDate::currentDate().year() - 1, 1, 1); });

        // The description is capped at 800 characters and sized between 3 and 5 lines; boxed puts
        // the character counter under it, so the object name is set first.
        m_description = new CappedTextEdit(800, 3, 5, f);
        m_description->setObjectName(QStringLiteral("jobDescriptionField"));
        form()->addWidget(m_description->boxed(QStringLiteral("Description"), f));

        auto* heading = new StyledText(QStringLiteral("Key Achievements"), TextRole::BodyMedium, f);
        heading->setWeight(QFont::Medium);
        form()->addWidget(heading);
        auto* inputRow = new QHBoxLayout;
        m_achievementInput = formLineEdit(QStringLiteral("jobAchievementField"), f);
        m_achievementInput->setPlaceholderText(QStringLiteral("e.g. Reduced load time by 40%"));
        // Enter and the add button take the same path, so both trim the text and skip empty input.
        connect(m_achievementInput, &QLineEdit::returnPressed, this, [this] { addAchievement(); });
        kit::ui::keepEnterInField(m_achievementInput);
        inputRow->addWidget(m_achievementInput, 1);
        auto* add = new IconButton(QStringLiteral("add"), 22, f);
        add->setObjectName(QStringLiteral("jobAchievementAdd"));
        add->setToolTip(QStringLiteral("Add achievement"));
        connect(add, &QAbstractButton::clicked, this, [this] { addAchievement(); });
        inputRow->addWidget(add);
        form()->addLayout(inputRow);
        m_achievementRows = new QVBoxLayout;
        m_achievementRows->setSpacing(4);
        form()->addLayout(m_achievementRows);
        // finishForm adds the closing stretch, so it must come after every field; the achievement
        // rows sit in their own layout above it and can still grow.
        finishForm();

        // Editing fills the fields from the stored job; a new job starts with empty fields and no
        // achievements.
        if (m_job) {
            m_company.edit->setText(m_job->company);
            m_title.edit->setText(m_job->title);
            m_description->setPlainText(m_job->description.value_or(QString()));
            m_dates->setSpan(m_job->startDate, m_job->endDate, m_job->isCurrent);
            // A copy: removing or adding achievements changes nothing in m_job until save builds
            // the new record.
            m_achievements = m_job->achievements;
        }
        presentAchievements();
    }

private:
    // Rebuilds the achievement rows from m_achievements, after first clearing every old row, so
    // the rows always match the list one to one.
    void presentAchievements() {
        // takeAt returns null once the layout is empty, which ends the loop.
        while (QLayoutItem* item = m_achievementRows->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                // Deferred deletion: this runs from a remove button's click, and that button sits
                // inside one of the rows being cleared. Hiding it first keeps the old row off
                // screen until it is gone.
                w->deleteLater();
            }
            delete item;
        }
        for (int i = 0; i < m_achievements.size(); ++i) {
            auto* row = new QWidget(formWidget());
            row->setObjectName(QStringLiteral("jobAchievementRow"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(new PaintedIcon(QStringLiteral("star"), 16, VorlinColors::accentToken, row));
            auto* text =
                entryText(m_achievements[i], TextRole::BodySmall, QStringLiteral("jobAchievementText"), row);
            text->setWrap(true);
            line->addWidget(text, 1);
            auto* remove = new IconButton(QStringLiteral("close"), 16, row);
            remove->setObjectName(QStringLiteral("jobAchievementRemove"));
            remove->setColorToken(VorlinColors::dangerToken);
            remove->setFixedSize(28, 28);
            // Each button keeps the index its row had when built. Every change rebuilds all rows,
            // so the indices stay in step with the list; the bound check skips an index past the
            // end.
            connect(remove, &QAbstractButton::clicked, this, [this, i] {
                if (i < m_achievements.size())
                    m_achievements.removeAt(i);
                presentAchievements();
            });
            line->addWidget(remove);
            m_achievementRows->addWidget(row);
        }
    }

    // Duplicates are kept; only text that is empty after trimming is ignored.
    void addAchievement() {
        const QString text = m_achievementInput->text().trimmed();
        if (text.isEmpty())
            return;
        m_achievements.append(text);
        m_achievementInput->clear();
        presentAchievements();
    }

    // Checks both required fields, then builds a full JobHistory and hands it to runSave, which
    // calls the tab's save callback.
    QCoro::Task<void> save() override {
        const bool companyOk = !m_company.text().trimmed().isEmpty();
        const bool titleOk = !m_title.text().trimmed().isEmpty();
        // Both errors are set on every attempt, so both show at once and a fixed field's error is
        // cleared.
        m_company.setError(companyOk ? QString() : QStringLiteral("Company is required"));
        m_title.setError(titleOk ? QString() : QStringLiteral("Title is required"));
        if (!companyOk || !titleOk)
            co_return;
        JobHistory job;
        // An edit keeps the stored id; a new job uses the id made when the dialog opened.
        job.id = m_job ? m_job->id : m_newId;
        job.company = m_company.text().trimmed();
        job.title = m_title.text().trimmed();
        job.startDate = m_dates->start();
        job.endDate = m_dates->end();
        job.isCurrent = m_dates->isCurrent();
        // A blank description is stored as no value rather than an empty string.
        job.description = trimmedOrNone(m_description->toPlainText());
        job.achievements = m_achievements;
        // An edit keeps its place in the order; a new job gets index 0.
        job.orderIndex = m_job ? m_job->orderIndex : 0;
        Save onSave = m_onSave;
        // The write holds its own copies of the callback and the job, so it does not read the
        // dialog's fields while it runs.
        std::function<QCoro::Task<void>()> write = [onSave, job] { return onSave(job); };
        co_await runSave(std::move(write));
    }

    std::optional<JobHistory> m_job;
    Save m_onSave;
    // A new job keeps one id however often its save is tried, so a retry stores one row.
    QString m_newId;
    FormTextField m_company;
    FormTextField m_title;
    DateSpanFields* m_dates;
    CappedTextEdit* m_description;
    QLineEdit* m_achievementInput;
    QVBoxLayout* m_achievementRows;
    QStringList m_achievements;
};

// The small pill of a current job.
class CurrentPill : public QWidget {
public:
    explicit CurrentPill(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("jobCurrentPill"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 1, 8, 1);
        auto* text = new StyledText(QStringLiteral("Current"), TextRole::LabelSmall, this);
        text->setColorToken(VorlinColors::accentToken);
        row->addWidget(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens(this).accentTint());
        // A radius of half the height rounds both ends fully.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

// Reorder mode: a bar with "Cancel" and "Done" over the jobs, each dragged by its handle.
class JobReorderView : public QWidget {
public:
    // Reorder page. onCancel and onDone are called as given, and onMove receives the source index
    // and the target index after removal, as computed in endDrag.
    JobReorderView(std::function<void()> onCancel, std::function<void()> onDone,
                   std::function<void(int, int)> onMove, QWidget* parent)
        : QWidget(parent)
        , m_onMove(std::move(onMove)) {
        setObjectName(QStringLiteral("jobReorderView"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new Bar(this);
        bar->setObjectName(QStringLiteral("jobReorderBar"));
        bar->setFixedHeight(56);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 0, 12, 0);
        row->setSpacing(10);
        row->addWidget(new PaintedIcon(QStringLiteral("swap_vert"), 20, VorlinColors::accentToken, bar));
        auto* label = new StyledText(QStringLiteral("Drag to reorder"), TextRole::BodyMedium, bar);
        label->setWeight(QFont::Medium);
        row->addWidget(label, 1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), bar);
        cancel->setObjectName(QStringLiteral("jobReorderCancel"));
        setVariant(cancel, variant::text);
        connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
        row->addWidget(cancel);
        m_done = new TokenIconButton(QStringLiteral("check"), VorlinColors::onAccentToken,
                                     QStringLiteral("Done"), bar);
        m_done->setObjectName(QStringLiteral("jobReorderDone"));
        connect(m_done, &QPushButton::clicked, this, [onDone] { onDone(); });
        row->addWidget(m_done);
        column->addWidget(bar);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("jobReorderList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setAutoFillBackground(false);
        m_rowsBox = new QWidget(scroll);
        m_rows = new QVBoxLayout(m_rowsBox);
        m_rows->setContentsMargins(16, 8, 16, 16);
        m_rows->setSpacing(6);
        // The trailing stretch keeps the cards at the top; setJobs inserts each card before it by
        // index.
        m_rows->addStretch(1);
        scroll->setWidget(m_rowsBox);
        column->addWidget(scroll, 1);
        // The drop marker is a child of the rows box but not in its layout, so dragTo can place it
        // freely between cards.
        m_marker = new QWidget(m_rowsBox);
        m_marker->setObjectName(QStringLiteral("jobReorderMarker"));
        m_marker->setAutoFillBackground(true);
        QPalette markerPalette = m_marker->palette();
        markerPalette.setColor(QPalette::Window, tokens(this).accent());
        m_marker->setPalette(markerPalette);
        m_marker->hide();
    }

    QPushButton* doneButton() const { return m_done; }

    // Replaces all cards with one per job, in list order; each card's handle carries its index in
    // jobs.
    void setJobs(const QList<JobHistory>& jobs) {
        for (QWidget* row : m_rowWidgets) {
            m_rows->removeWidget(row);
            row->hide();
            // Deferred deletion: setJobs runs from a move callback that endDrag calls from a
            // handle's release event, and that handle sits inside one of these cards.
            row->deleteLater();
        }
        m_rowWidgets.clear();
        for (int i = 0; i < jobs.size(); ++i) {
            auto* card = new EntryCard(QStringLiteral("jobReorderRow"), m_rowsBox);
            auto* line = static_cast<QHBoxLayout*>(card->layout());
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(
                entryText(jobs[i].title, TextRole::TitleSmall, QStringLiteral("jobTitle"), card));
            auto* company =
                entryText(jobs[i].company, TextRole::BodySmall, QStringLiteral("jobCompany"), card);
            company->setColorToken(VorlinColors::mutedToken);
            texts->addWidget(company);
            line->addLayout(texts, 1);
            // The handle is the only drag start; the rest of the card ignores presses.
            line->addWidget(new Handle(this, i, card));
            // insertWidget at i keeps the cards in order ahead of the stretch.
            m_rows->insertWidget(i, card);
            card->show();
            m_rowWidgets << card;
        }
    }

private:
    class Bar : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.fillRect(rect(), tokens(this).sunken());
        }
    };

    // Pressing it starts dragging its row at once.
    class Handle : public QWidget {
    public:
        Handle(JobReorderView* view, int index, QWidget* parent)
            : QWidget(parent)
            , m_view(view)
            , m_index(index) {
            setObjectName(QStringLiteral("jobReorderHandle"));
            setFixedSize(32, 32);
            setCursor(Qt::OpenHandCursor);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            paintIcon(painter, QStringLiteral("drag_handle"), QRectF(rect()).adjusted(5, 5, -5, -5),
                      tokens(this).muted());
        }
        // Only the left button starts a drag. Without mouse tracking, Qt sends move events only
        // while a button is held, so moves arrive during the press.
        void mousePressEvent(QMouseEvent* event) override {
            if (event->button() == Qt::LeftButton)
                m_view->beginDrag(m_index);
        }
        void mouseMoveEvent(QMouseEvent* event) override {
            m_view->dragTo(event->globalPosition().toPoint());
        }
        // A release of another button leaves the drag running.
        void mouseReleaseEvent(QMouseEvent* event) override {
            if (event->button() == Qt::LeftButton)
                m_view->endDrag(event->globalPosition().toPoint());
        }

    private:
        JobReorderView* m_view;
        int m_index;
    };

    // m_dragging holds the row being dragged; -1 means no drag.
    void beginDrag(int index) {
        m_dragging = index;
        setCursor(Qt::ClosedHandCursor);
    }

    // The gap the pointer is over: 0 before the first row, n after the last.
    int slotAt(const QPoint& global) const {
        // E.g. cards with centres at 30, 90 and 150 and a pointer at y 100 give slot 2, the gap
        // between the second and third card.
        const int y = m_rowsBox->mapFromGlobal(global).y();
        int slot = 0;
        for (QWidget* row : m_rowWidgets)
            if (row->geometry().center().y() < y)
                ++slot;
        return slot;
    }

    // Shows a 2 px line at the gap under the pointer, 16 px in from each side to match the card
    // margins; a move with no drag is ignored.
    void dragTo(const QPoint& global) {
        if (m_dragging < 0)
            return;
        const int slot = slotAt(global);
        // The line sits 4 px above the card at that slot, or 2 px below the last card for the end
        // slot; with no cards it stays at y 4.
        int y = 4;
        if (!m_rowWidgets.isEmpty())
            y = slot < m_rowWidgets.size() ? m_rowWidgets[slot]->geometry().top() - 4
                                           : m_rowWidgets.last()->geometry().bottom() + 2;
        m_marker->setGeometry(16, y, m_rowsBox->width() - 32, 2);
        m_marker->show();
        // Raised so the line paints over the cards.
        m_marker->raise();
    }

    // Clears the drag state and marker first, so every release ends the drag even when nothing
    // moves.
    void endDrag(const QPoint& global) {
        const int from = m_dragging;
        m_dragging = -1;
        m_marker->hide();
        unsetCursor();
        if (from < 0)
            return;
        int to = slotAt(global);
        // Taking the row out first shifts later rows up by one. E.g. 4 rows, row 0 dropped at slot
        // 3: to becomes 2, and takeAt(0) then insert(2) places it after the old row 2. Slots from
        // and from+1 give to equal to from, so no move is reported.
        if (from < to)
            --to;
        if (to != from)
            m_onMove(from, to);
    }

    std::function<void(int, int)> m_onMove;
    QPushButton* m_done;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rows;
    QWidget* m_marker;
    QList<QWidget*> m_rowWidgets;
    int m_dragging = -1;
};

// Configures the shared entry list for jobs, then adds the reorder button as the corner control.
JobHistoryTab::JobHistoryTab(QWidget* parent)
    : EntryListTab({.name = QStringLiteral("jobHistory"),
                    .empty = {QStringLiteral("work_history"), QStringLiteral("No job history yet"),
                              QStringLiteral("Add your previous positions to strengthen your profile.")},
                    .provider = &jobHistoryProvider,
                    .upsert = &ProfileRepository::upsertJobHistory,
                    .remove = &ProfileRepository::deleteJobHistory,
                    .deleteQuestion = QStringLiteral("Delete this job entry?"),
                    .makeDialog = dialogOf<JobHistoryDialog>(),
                    .dialogWork = QStringLiteral("Job dialog")},
                   parent) {
    auto* reorder = new IconButton(QStringLiteral("swap_vert"), 22);
    reorder->setObjectName(QStringLiteral("jobReorder"));
    reorder->setToolTip(QStringLiteral("Reorder"));
    connect(reorder, &QAbstractButton::clicked, this, [this] {
        // read takes the current state without subscribing; reorder mode starts only when the jobs
        // have loaded.
        const AsyncValue<QList<JobHistory>> state = read(jobHistoryProvider);
        if (state.hasValue())
            enterReorder(state.value());
    });
    setCornerControl(reorder);
    // Keeps 56 px free at the top of the list, where placeFloating puts the corner control.
    setTopRoom(56);
}

// Chooses between reorder mode and the normal list. The provider is watched in both modes, so its
// changes call rebuild again, but reorder mode keeps showing m_working.
void JobHistoryTab::rebuild() {
    const AsyncValue<QList<JobHistory>> state = watch(jobHistoryProvider);
    if (m_working) {
        if (!m_reorder) {
            // The view is made once per reorder session and reused on later rebuilds; Done runs
            // the save detached so the button's click returns at once.
            m_reorder = new JobReorderView(
                [this] { cancelReorder(); },
                [this] { kit::async::runDetached(saveReorder(), QStringLiteral("Saving the job order")); },
                [this](int from, int to) {
                    // Applies the move to the working list and refills the view with the new
                    // order.
                    JobHistory job = m_working->takeAt(from);
                    m_working->insert(to, job);
                    m_reorder->setJobs(*m_working);
                },
                this);
            m_reorder->setJobs(*m_working);
        }
        showPage(m_reorder);
        return;
    }
    // Leaving reorder mode deletes the view; m_reorder is a QPointer and is also cleared here, so
    // the next session builds a new view.
    if (m_reorder) {
        m_reorder->hide();
        m_reorder->deleteLater();
        m_reorder = nullptr;
    }
    // Reorder is offered only when the jobs have loaded and there are at least two. The flag must
    // be stored before showEntries shows the rows.
    setCornerVisible(state.hasValue() && state.value().size() > 1);
    showEntries(state);
}

void JobHistoryTab::enterReorder(const QList<JobHistory>& jobs) {
    // The working list is a copy; the provider's list stays unchanged until the order is stored.
    m_working = jobs;
    rebuildNow();
}

void JobHistoryTab::cancelReorder() {
    // Ignored while the order is being written, so the view and its working list stay until the
    // write ends.
    if (m_savingOrder)
        return;
    m_working.reset();
    rebuildNow();
}

// Stores m_working as the new order. A second tap on Done while a write runs returns at once.
QCoro::Task<void> JobHistoryTab::saveReorder() {
    if (!m_working || m_savingOrder)
        co_return;
    m_savingOrder = true;
    kit::ui::setButtonBusy(m_reorder->doneButton(), true);
    // Tracks whether the tab still exists once the write has finished.
    kit::async::Mounted<JobHistoryTab> mounted(this);
    const std::shared_ptr<ProfileRepository> repository = read(profileRepositoryProvider);
    // On failure the message is shown, the flag is reset and the button is freed, and the tab
    // stays in reorder mode with the working order, so Done can be tapped again or the session
    // cancelled.
    const kit::ui::WriteFailure failure{.prefix = QStringLiteral("Could not save new order: "),
                                        .look = kit::ui::FailureLook::danger,
                                        .onFailure = [this] {
                                            m_savingOrder = false;
                                            if (m_reorder)
                                                kit::ui::setButtonBusy(m_reorder->doneButton(), false);
                                        }};
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->bulkUpdateJobHistoryOrder(*m_working); },
        failure);
    // After a failure, or if the tab is gone, nothing else runs.
    if (!stored || !mounted)
        co_return;
    m_savingOrder = false;
    // Invalidating makes the list reload in the stored order before reorder mode ends.
    invalidate(jobHistoryProvider);
    m_working.reset();
    rebuildNow();
}

// One job card: title, company, a date line with a "Current" pill for the current job, then an
// optional description and up to three achievements; edit and delete actions sit at the top right.
QWidget* JobHistoryTab::makeTile(const JobHistory& job) {
    auto* card = new EntryCard(QStringLiteral("jobHistoryTile"));
    auto* outer = static_cast<QHBoxLayout*>(card->layout());
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = entryText(job.title, TextRole::TitleSmall, QStringLiteral("jobTitle"), card);
    title->setWeight(QFont::DemiBold);
    column->addWidget(title);
    column->addWidget(entryText(job.company, TextRole::BodyMedium, QStringLiteral("jobCompany"), card));
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(6);
    dateRow->addWidget(new PaintedIcon(QStringLiteral("calendar_today"), 13, VorlinColors::mutedToken, card));
    auto* range = entryText(formatDateRange(job.startDate, job.endDate, job.isCurrent), TextRole::BodySmall,
                            QStringLiteral("jobDates"), card);
    range->setColorToken(VorlinColors::mutedToken);
    dateRow->addWidget(range);
    if (job.isCurrent)
        dateRow->addWidget(new CurrentPill(card));
    dateRow->addStretch(1);
    column->addLayout(dateRow);
    // The description shows only when present and not empty, cut to three lines.
    if (job.description && !job.description->isEmpty()) {
        auto* description =
            entryText(*job.description, TextRole::BodySmall, QStringLiteral("jobDescription"), card);
        description->setColorToken(VorlinColors::mutedToken);
        description->setWrap(true);
        description->setMaxLines(3);
        column->addWidget(description);
    }
    // Only the first three achievements show, two lines each.
    for (int i = 0; i < std::min<int>(3, int(job.achievements.size())); ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new PaintedIcon(QStringLiteral("star"), 14, VorlinColors::accentToken, card), 0,
                        Qt::AlignTop);
        auto* text =
            entryText(job.achievements[i], TextRole::BodySmall, QStringLiteral("jobAchievement"), card);
        text->setWrap(true);
        text->setMaxLines(2);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    outer->addLayout(column, 1);
    outer->addWidget(actionsFor(job, card), 0, Qt::AlignTop);
    return card;
}

} // namespace vorlin
