// The tab with its question cards, their answer variants and the question and answer dialogs, each made
// only by this tab; the cards are the tab's own nested class. They stay in one file past the usual length.

#include "screens/profile/interview_prep_tab.h"

#include "core/app_theme.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "repositories/repository_support.h"
#include "screens/profile/entry_card.h"
#include "screens/profile/entry_dialog.h"
#include "screens/profile/entry_rules.h"
#include "screens/profile/profile_entry_tab.h"
#include "screens/profile/skill_chips.h"
#include "widgets/chip_keys.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/empty_state.h"
#include "widgets/form_dialog.h"
#include "widgets/form_fields.h"
#include "widgets/horizontal_divider.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/menu_placement.h"
#include "widgets/painting.h"
#include "widgets/row_list.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <ui/centered_message.h>
#include <ui/dialog.h>
#include <ui/flow_layout.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>
#include <ui/write_action.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlin {

using kit::state::AsyncValue;
using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// These two are passed to runWrite to label a failed write. The save prefix is also reused as the
// error prefix of both dialogs.
const kit::ui::WriteFailure savingFailure{.prefix = QStringLiteral("Failed to save: "),
                                          .look = kit::ui::FailureLook::danger};
const kit::ui::WriteFailure deletingFailure{.prefix = QStringLiteral("Failed to delete: "),
                                            .look = kit::ui::FailureLook::danger};

// The starter set is checked (and given once) before every fetch of the questions.
const FutureProvider<QList<InterviewQuestion>> questionsProvider{
    [](Ref& ref) -> QCoro::Task<QList<InterviewQuestion>> {
        // Watching the user makes the list follow sign-in changes; with nobody signed in it yields
        // an empty list and the tab shows its empty state.
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return QList<InterviewQuestion>();
        const std::shared_ptr<InterviewPrepRepository> repository = ref.read(interviewPrepRepositoryProvider);
        // Seeding is awaited before fetching, so the first fetch already contains any starter
        // questions it added.
        co_await repository->seedStarterQuestionsIfNeeded(user->id);
        co_return co_await repository->fetchQuestions(user->id);
    },
    {.autoDispose = true, .name = "interviewQuestions"}};

// Fetches all of the user's variants in one list; rebuild groups them by question id. Saves and
// deletes invalidate it separately from the questions.
const FutureProvider<QList<InterviewAnswer>> answersProvider{
    [](Ref& ref) -> QCoro::Task<QList<InterviewAnswer>> {
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return QList<InterviewAnswer>();
        const std::shared_ptr<InterviewPrepRepository> repository = ref.read(interviewPrepRepositoryProvider);
        co_return co_await repository->fetchAnswers(user->id);
    },
    {.autoDispose = true, .name = "interviewAnswers"}};

// Both dialogs compare and store these trimmed texts, so a prompt of only blank lines counts as
// empty.
QString trimmedText(const QPlainTextEdit* edit) {
    return edit->toPlainText().trimmed();
}

// "New <noun>" with "Add", or "Edit <noun>" with "Save"; a refused save is shown in the danger colours.
FormDialog::Setup prepDialogSetup(const QString& name, const QString& noun, bool isNew) {
    // New dialogs get "Add" and edit dialogs "Save"; the error prefix matches the one the tab's
    // own writes use.
    return {.name = name,
            .title = (isNew ? QStringLiteral("New ") : QStringLiteral("Edit ")) + noun,
            .mainLabel = isNew ? QStringLiteral("Add") : QStringLiteral("Save"),
            .errorPrefix = savingFailure.prefix,
            .errorLook = true};
}

// Writes the question it shows; a refused save keeps the dialog open with what was typed.
class QuestionDialog : public FormDialog {
public:
    // start carries the values to show; isNew only picks the title and button text.
    QuestionDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                   std::function<void()> onSaved, bool isNew, InterviewQuestion start)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     prepDialogSetup(QStringLiteral("questionDialog"), QStringLiteral("Question"), isNew))
        , m_start(std::move(start)) {
        // The fixed width matches the 420 that showQuestionDialog passes to openFormDialog.
        setObjectName(QStringLiteral("questionDialog"));
        setFixedWidth(420);
        // One id for every attempt, so that a resent insert stores one row.
        if (m_start.id.isEmpty())
            m_start.id = repository::newRowId();
        auto* scroll = new FormScrollArea(this);
        auto* form = new QWidget(scroll);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(16);
        m_prompt = new GrowingTextArea(QStringLiteral("questionPromptField"), 1, 4, form);
        m_prompt->setPlaceholderText(QStringLiteral("e.g. Tell me about yourself."));
        m_prompt->setPlainText(m_start.prompt);
        fields->addWidget(labelledField(QStringLiteral("Question prompt *"), m_prompt, form));
        QStringList keys;
        QStringList labels;
        // interviewCategories gives the menu's order; the keys are what gets stored, the labels
        // what is shown.
        for (const auto& [key, label] : interviewCategories()) {
            keys << key;
            labels << label;
        }
        m_category = formMenu(QStringLiteral("questionCategoryField"), keys, labels, form);
        selectMenuValue(m_category, m_start.category);
        fields->addWidget(labelledField(QStringLiteral("Category"), m_category, form));
        fields->addStretch(1);
        scroll->setForm(form);
        setFields(scroll);
        // Focus given to the dialog lands in the prompt field.
        setFocusProxy(m_prompt);
    }

private:
    // A blank prompt or a save already running makes this do nothing, so double presses don't
    // start two writes.
    QCoro::Task<void> save() override {
        const QString prompt = trimmedText(m_prompt);
        if (prompt.isEmpty() || isSaving())
            co_return;
        // copyWith keeps the id fixed in the constructor, so every retry upserts the same row.
        const InterviewQuestion question = m_start.copyWith(menuValue(m_category), prompt);
        // The write captures the question by value and fetches the repository from the container
        // when it runs.
        Write write = [question](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            const std::shared_ptr<InterviewPrepRepository> repository =
                container.read(interviewPrepRepositoryProvider);
            co_await repository->upsertQuestion(question);
        };
        // runSave, from FormDialog, runs the write and handles its failure as set up by
        // prepDialogSetup.
        co_await runSave(std::move(write));
    }

    InterviewQuestion m_start;
    QPlainTextEdit* m_prompt;
    QComboBox* m_category;
};

// What an answer dialog's attempts share: the answer's id, and whether a row is stored under it.
struct AnswerRow {
    // Starts as a fresh id for a new variant; once stored, later attempts reuse it.
    QString id;
    // Empty for a new variant until the first store returns the row's user id.
    QString userId;
    // True once a row with this id is known to exist, so a later attempt skips the first insert.
    bool stored = false;
};

// Writes the variant it shows; `clearedDefaults` gives, at save time, the other variants of the question
// whose default mark the new default takes.
class AnswerDialog : public FormDialog {
public:
    using ClearedDefaults = std::function<QList<InterviewAnswer>(const InterviewAnswer& chosen)>;

    // m_tags starts as a copy of the variant's tags and is edited locally until save.
    AnswerDialog(kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                 std::function<void()> onSaved, QString questionId, bool isNew, InterviewAnswer start,
                 ClearedDefaults clearedDefaults)
        : FormDialog(container, std::move(handle), std::move(onSaved),
                     prepDialogSetup(QStringLiteral("answerDialog"), QStringLiteral("Variant"), isNew))
        , m_questionId(std::move(questionId))
        , m_start(std::move(start))
        , m_clearedDefaults(std::move(clearedDefaults))
        , m_tags(m_start.tags) {
        setObjectName(QStringLiteral("answerDialog"));
        setFixedWidth(480);
        // A variant with an id already exists in storage; a new one gets a fresh id but stays
        // unstored until its first write succeeds.
        m_row->stored = !m_start.id.isEmpty();
        m_row->id = m_row->stored ? m_start.id : repository::newRowId();
        m_row->userId = m_start.userId;

        auto* scroll = new FormScrollArea(this);
        auto* form = new QWidget(scroll);
        auto* fields = new QVBoxLayout(form);
        fields->setContentsMargins(0, 0, 8, 0);
        fields->setSpacing(12);
        m_label = formLineEdit(QStringLiteral("answerLabelField"), form);
        m_label->setPlaceholderText(QStringLiteral("e.g. Default, For startups, For FAANG"));
        m_label->setText(m_start.variantLabel);
        fields->addWidget(labelledField(QStringLiteral("Variant label"), m_label, form));
        // Index 0 is free text and 1 is STAR, which isStar relies on; the start index follows the
        // variant's format.
        m_format = new SegmentedControl({{QStringLiteral("Free-text"), QStringLiteral("notes")},
                                         {QStringLiteral("STAR"), QStringLiteral("auto_awesome")}},
                                        m_start.isStar() ? 1 : 0, form);
        m_format->setObjectName(QStringLiteral("answerFormat"));
        // Switching format only swaps which box is visible; text typed in the hidden box stays
        // there.
        connect(m_format, &SegmentedControl::selectionChanged, this, [this] { presentFormat(); });
        fields->addWidget(m_format, 0, Qt::AlignLeft);

        // The free-text field is filled even for a STAR variant, but entered only reads the box of
        // the chosen format.
        m_content = new GrowingTextArea(QStringLiteral("answerContentField"), 5, 12, form);
        m_content->setPlainText(m_start.content.value_or(QString()));
        m_textBox = labelledField(QStringLiteral("Answer"), m_content, form);
        fields->addWidget(m_textBox);
        m_starBox = new QWidget(form);
        auto* star = new QVBoxLayout(m_starBox);
        star->setContentsMargins(0, 0, 0, 0);
        star->setSpacing(12);
        // The order Situation, Task, Action, Result fixes the indices 0 to 3 that entered reads
        // from m_parts; reordering this table would swap the saved parts.
        const struct {
            const char* name;
            const char* label;
            const char* guidance;
            std::optional<QString> value;
        } parts[] = {
            {"answerSituationField", "Situation", "Set the scene \u2014 context, where, when, who.",
             m_start.situation},
            {"answerTaskField", "Task", "What were you responsible for? What was the goal?", m_start.task},
            {"answerActionField", "Action", "What did YOU specifically do? Be concrete.", m_start.action},
            {"answerResultField", "Result", "Outcome, impact, what you learned. Quantify if you can.",
             m_start.result},
        };
        // Each part gets its own labelled box with a guidance line under the field.
        for (const auto& part : parts) {
            auto* edit = new GrowingTextArea(QString::fromLatin1(part.name), 2, 6, m_starBox);
            edit->setPlainText(part.value.value_or(QString()));
            QWidget* box = labelledField(QString::fromLatin1(part.label), edit, m_starBox);
            auto* guidance = new StyledText(QString::fromUtf8(part.guidance), TextRole::BodySmall, box);
            guidance->setColorToken(VorlinColors::mutedToken);
            guidance->setWrap(true);
            box->layout()->addWidget(guidance);
            star->addWidget(box);
            m_parts << edit;
        }
        fields->addWidget(m_starBox);

        fields->addWidget(fieldCaption(QStringLiteral("Tags"), form));
        m_chips = new QWidget(form);
        m_chips->setObjectName(QStringLiteral("answerTags"));
        // The chips are laid out here by ChipKeys through presentTags.
        m_chipFlow = new kit::ui::FlowLayout(m_chips, 6, 6);
        m_chipFlow->setContentsMargins(0, 0, 0, 0);
        fields->addWidget(m_chips);
        auto* tagRow = new QHBoxLayout;
        m_tagInput = formLineEdit(QStringLiteral("answerTagField"), form);
        m_tagInput->setPlaceholderText(QStringLiteral("Add tags (comma-separated)"));
        // Enter and the add button both run the same parse, so either adds every comma-separated
        // tag typed.
        connect(m_tagInput, &QLineEdit::returnPressed, this, [this] { addTagFromInput(); });
        kit::ui::keepEnterInField(m_tagInput);
        tagRow->addWidget(m_tagInput, 1);
        auto* addTag = new IconButton(QStringLiteral("add"), 20, form);
        addTag->setObjectName(QStringLiteral("answerTagAdd"));
        addTag->setToolTip(QStringLiteral("Add tag"));
        connect(addTag, &QAbstractButton::clicked, this, [this] { addTagFromInput(); });
        tagRow->addWidget(addTag);
        fields->addLayout(tagRow);
        // This callback drops the last tag and re-lays the chips; with no tags it does nothing.
        m_tagKeys = new ChipKeys(m_tagInput, addTag, m_chips, QStringLiteral("chipRemove"), [this] {
            if (!m_tags.isEmpty()) {
                m_tags.removeLast();
                presentTags();
            }
        });
        m_default = new QCheckBox(QStringLiteral("Mark as default for this question"), form);
        m_default->setObjectName(QStringLiteral("answerDefaultField"));
        m_default->setChecked(m_start.isDefault);
        fields->addWidget(m_default);
        fields->addStretch(1);
        scroll->setForm(form);
        setFields(scroll);
        // Called once after the build so the visible box and the chips match the start values.
        presentFormat();
        presentTags();
        setFocusProxy(m_label);
    }

private:
    // Read from the control each time rather than stored, so it always matches what is shown.
    bool isStar() const { return m_format->selectedIndex() == 1; }

    void presentFormat() {
        m_textBox->setVisible(!isStar());
        m_starBox->setVisible(isStar());
    }

    // Chips are rebuilt from m_tags. Each remove button deletes its tag by value; tags are unique
    // because addTagFromInput skips duplicates. The row is hidden when there are no tags.
    void presentTags() {
        m_tagKeys->lay(int(m_tags.size()), [this](int i) {
            const QString tag = m_tags.at(i);
            return new TextChip(
                tag,
                [this, tag] {
                    m_tags.removeOne(tag);
                    presentTags();
                },
                m_chips);
        });
        m_chips->setVisible(!m_tags.isEmpty());
    }

    // With tags ["go"], typing " go, rust ,,go " adds only "rust": pieces are trimmed, blanks
    // dropped and exact (case-sensitive) repeats skipped. The field is then cleared.
    void addTagFromInput() {
        const QString text = m_tagInput->text().trimmed();
        if (text.isEmpty())
            return;
        for (const QString& piece : text.split(QLatin1Char(','))) {
            const QString tag = piece.trimmed();
            if (!tag.isEmpty() && !m_tags.contains(tag))
                m_tags.append(tag);
        }
        m_tagInput->clear();
        presentTags();
    }

    // Id and user id come from m_row, not m_start, so an attempt after a first successful insert
    // reuses what it stored. An empty label becomes "Default".
    InterviewAnswer entered() const {
        InterviewAnswer answer;
        answer.id = m_row->id;
        answer.userId = m_row->userId;
        answer.position = m_start.position;
        answer.questionId = m_questionId;
        const QString label = m_label->text().trimmed();
        answer.variantLabel = label.isEmpty() ? QStringLiteral("Default") : label;
        answer.format = isStar() ? QStringLiteral("star") : QStringLiteral("text");
        // Only the parts of the chosen format are set; the other format's fields are left unset in
        // the built answer.
        if (isStar()) {
            answer.situation = trimmedOrNone(m_parts[0]->toPlainText());
            answer.task = trimmedOrNone(m_parts[1]->toPlainText());
            answer.action = trimmedOrNone(m_parts[2]->toPlainText());
            answer.result = trimmedOrNone(m_parts[3]->toPlainText());
        } else {
            answer.content = trimmedOrNone(m_content->toPlainText());
        }
        answer.tags = m_tags;
        // position is kept from the start variant, so editing does not move it among its siblings.
        answer.isDefault = m_default->isChecked();
        return answer;
    }

    // Only a running save blocks this; unlike the question dialog, nothing is required, so an
    // empty variant can be saved.
    QCoro::Task<void> save() override {
        if (isSaving())
            co_return;
        // Text still in the tag field is added first so it is not lost on save.
        addTagFromInput();
        const InterviewAnswer answer = entered();
        // The siblings to unmark are taken now, from the tab's loaded variants, and only when this
        // one is marked default.
        const QList<InterviewAnswer> cleared =
            answer.isDefault && m_clearedDefaults ? m_clearedDefaults(answer) : QList<InterviewAnswer>();
        // The write holds its own reference to the row state, so what it records survives the
        // dialog closing.
        const std::shared_ptr<AnswerRow> row = m_row;
        Write write = [answer, cleared, row](kit::state::ProviderContainer& container) -> QCoro::Task<void> {
            const std::shared_ptr<InterviewPrepRepository> repository =
                container.read(interviewPrepRepositoryProvider);
            // The container may be gone by the time an await returns; owner turns null then and
            // the catch skips the invalidate.
            const QPointer<kit::state::ProviderContainer> owner(&container);
            try {
                // A variant that is not default is one upsert; no sibling changes.
                if (!answer.isDefault) {
                    co_await repository->upsertAnswer(answer);
                } else {
                    InterviewAnswer chosen = answer;
                    // For a new variant A marked default while B is default: A is first stored
                    // unmarked, then [B unmarked, A marked] goes in one batch. A retry after the
                    // first step skips it because stored is already true.
                    if (!row->stored) {
                        // Stored first without the mark; the mark then moves in one request.
                        const InterviewAnswer stored =
                            co_await repository->upsertAnswer(chosen.copyWith(false));
                        row->stored = true;
                        row->userId = stored.userId;
                        // The batch row takes the user id the store returned, since a new variant
                        // started without one.
                        chosen.userId = stored.userId;
                    }
                    QList<InterviewAnswer> rows = cleared;
                    rows.append(chosen);
                    co_await repository->upsertAnswers(rows);
                }
            } catch (...) {
                // Part of the write may stand: the variants are read again.
                if (owner)
                    owner->invalidate(answersProvider);
                // Rethrown so runSave still reports the failure after the reread is requested.
                throw;
            }
        };
        co_await runSave(std::move(write));
    }

    // The question every saved variant is attached to, kept even when start has none.
    QString m_questionId;
    InterviewAnswer m_start;
    // May be empty, in which case no sibling defaults are cleared.
    ClearedDefaults m_clearedDefaults;
    // Shared with a running save, which records the stored row even when the dialog closed meanwhile.
    std::shared_ptr<AnswerRow> m_row = std::make_shared<AnswerRow>();
    QStringList m_tags;
    QLineEdit* m_label;
    SegmentedControl* m_format;
    QPlainTextEdit* m_content;
    QWidget* m_textBox;
    QWidget* m_starBox;
    // Situation, Task, Action and Result edits, in that order.
    QList<QPlainTextEdit*> m_parts;
    QWidget* m_chips;
    kit::ui::FlowLayout* m_chipFlow;
    QLineEdit* m_tagInput;
    ChipKeys* m_tagKeys;
    QCheckBox* m_default;
};

// A three-dot button opening a menu of `entries` (text and action).
IconButton* menuButton(const QString& name, int size,
                       const QList<QPair<QString, std::function<void()>>>& entries, QWidget* parent) {
    // The button is 16 pixels larger than the icon each way. The menu is a child of the button, so
    // it is destroyed with it.
    auto* button = new IconButton(QStringLiteral("more_vert"), size, parent);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setFixedSize(size + 16, size + 16);
    auto* menu = new QMenu(button);
    menu->setObjectName(name);
    for (const auto& [text, action] : entries) {
        QAction* entry = menu->addAction(text);
        std::function<void()> run = action;
        // The button is the connection's context, so the entry stops calling back once the button
        // is destroyed.
        QObject::connect(entry, &QAction::triggered, button, [run] { run(); });
    }
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, menu] { popupInWindow(menu, button); });
    return button;
}

// One variant inside a question card: a header of pills and a menu, then its text.
class VariantTile : public QWidget {
public:
    VariantTile(const InterviewAnswer& answer, std::function<void()> onEdit, std::function<void()> onDelete,
                std::function<void()> onSetDefault, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("variantTile"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 6, 12);
        column->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* pills = new QWidget(this);
        auto* flow = new kit::ui::FlowLayout(pills, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        auto* label =
            entryText(answer.variantLabel, TextRole::TitleSmall, QStringLiteral("variantLabel"), pills);
        label->setWeight(QFont::DemiBold);
        flow->addWidget(label);
        // Pills follow the label in a fixed order: Default, STAR, then each tag.
        auto pill = [&](const QString& text, VorlinColors::Token token) {
            auto* p = new ColorPill(text, token, false, pills);
            p->setObjectName(QStringLiteral("variantPill"));
            flow->addWidget(p);
        };
        if (answer.isDefault)
            pill(QStringLiteral("Default"), VorlinColors::accentToken);
        if (answer.isStar())
            pill(QStringLiteral("STAR"), VorlinColors::infoToken);
        for (const QString& tag : answer.tags)
            pill(tag, VorlinColors::accentLightToken);
        top->addWidget(pills, 1);
        QList<QPair<QString, std::function<void()>>> entries{{QStringLiteral("Edit"), onEdit}};
        // A variant already marked default gets no "Set as default" entry.
        if (!answer.isDefault)
            entries.append({QStringLiteral("Set as default"), onSetDefault});
        entries.append({QStringLiteral("Delete"), onDelete});
        top->addWidget(menuButton(QStringLiteral("variantMenu"), 18, entries, this), 0, Qt::AlignTop);
        column->addLayout(top);
        if (answer.isStar()) {
            const QList<QPair<QString, std::optional<QString>>> parts{
                {QStringLiteral("SITUATION"), answer.situation},
                {QStringLiteral("TASK"), answer.task},
                {QStringLiteral("ACTION"), answer.action},
                {QStringLiteral("RESULT"), answer.result}};
            // Blank parts are skipped, so a STAR variant with all four parts blank shows only its
            // header row.
            for (const auto& [heading, text] : parts) {
                if (text.value_or(QString()).trimmed().isEmpty())
                    continue;
                auto* head = entryText(heading, TextRole::LabelSmall, QStringLiteral("starHeading"), this);
                head->setWeight(QFont::Bold);
                head->setColorToken(VorlinColors::accentToken);
                column->addWidget(head);
                auto* body = entryText(*text, TextRole::BodyMedium, QStringLiteral("starText"), this);
                body->setWrap(true);
                column->addWidget(body);
            }
        } else if (!answer.content.value_or(QString()).trimmed().isEmpty()) {
            auto* body =
                entryText(*answer.content, TextRole::BodyMedium, QStringLiteral("variantContent"), this);
            body->setWrap(true);
            column->addWidget(body);
        } else {
            auto* none = entryText(QStringLiteral("No content yet \u2014 tap edit to add."),
                                   TextRole::BodyMedium, QStringLiteral("variantPlaceholder"), this);
            none->setItalic(true);
            none->setColorToken(VorlinColors::mutedToken);
            column->addWidget(none);
        }
    }

protected:
    // The path is inset by half a pixel so the 1-pixel antialiased outline falls fully inside the
    // widget; only the outline is drawn, with radius 8.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setPen(QPen(tokens(this).line(), 1));
        painter.drawPath(path);
    }
};

} // namespace

// This order is both the menu order in the question dialog and the section order in rebuild. A
// question whose category matches no key here gets no row in rebuild.
const QList<QPair<QString, QString>>& interviewCategories() {
    static const QList<QPair<QString, QString>> categories{
        {QStringLiteral("general"), QStringLiteral("General")},
        {QStringLiteral("behavioral"), QStringLiteral("Behavioral")},
        {QStringLiteral("technical"), QStringLiteral("Technical")},
        {QStringLiteral("system_design"), QStringLiteral("System Design")}};
    return categories;
}

// 0 gives "No answers yet", 1 gives "1 variant", 3 gives "3 variants".
QString variantCountText(int count) {
    if (count == 0)
        return QStringLiteral("No answers yet");
    return QString::number(count) + (count == 1 ? QStringLiteral(" variant") : QStringLiteral(" variants"));
}

// One question: its prompt and count over its variants, shown when expanded.
class InterviewPrepTab::QuestionCard : public EntryCard {
public:
    // answers are this question's variants in fetch order; each becomes a tile.
    QuestionCard(InterviewPrepTab* tab, const InterviewQuestion& question,
                 const QList<InterviewAnswer>& answers)
        : EntryCard(QStringLiteral("questionCard")) {
        // Relies on EntryCard's own layout being a QHBoxLayout; the card's column is added to it
        // at the end.
        auto* outer = static_cast<QHBoxLayout*>(layout());
        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        auto* header = new Header(this);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* prompt =
            entryText(question.prompt, TextRole::TitleSmall, QStringLiteral("questionPrompt"), header);
        prompt->setWeight(QFont::DemiBold);
        prompt->setWrap(true);
        texts->addWidget(prompt);
        auto* count = entryText(variantCountText(int(answers.size())), TextRole::BodySmall,
                                QStringLiteral("questionCount"), header);
        count->setColorToken(VorlinColors::mutedToken);
        texts->addWidget(count);
        headerRow->addLayout(texts, 1);
        // Menu and tile actions run later; each checks that the tab still exists before calling
        // into it.
        QPointer<InterviewPrepTab> self(tab);
        headerRow->addWidget(menuButton(QStringLiteral("questionMenu"), 20,
                                        {{QStringLiteral("Edit question"),
                                          [self, question] {
                                              // Passing the question as editing makes the dialog
                                              // an edit, titled "Edit Question".
                                              if (self)
                                                  self->showQuestionDialog(question, question);
                                          }},
                                         {QStringLiteral("Delete question"),
                                          [self, question] {
                                              if (self)
                                                  kit::async::runDetached(
                                                      self->confirmDeleteQuestion(question),
                                                      QStringLiteral("Deleting a question"));
                                          }}},
                                        header),
                             0, Qt::AlignTop);
        column->addWidget(header);

        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("questionBody"));
        auto* body = new QVBoxLayout(m_body);
        body->setContentsMargins(0, 4, 0, 0);
        body->setSpacing(8);
        // Each tile captures its variant by value, so its actions use the data the card was built
        // from.
        for (const InterviewAnswer& answer : answers)
            body->addWidget(new VariantTile(
                answer,
                [self, answer] {
                    if (self)
                        self->showAnswerDialog(answer.questionId, answer, answer);
                },
                [self, answer] {
                    if (self)
                        kit::async::runDetached(self->confirmDeleteAnswer(answer),
                                                QStringLiteral("Deleting a variant"));
                },
                [self, answer] {
                    if (self)
                        kit::async::runDetached(self->setDefault(answer),
                                                QStringLiteral("Setting the default variant"));
                },
                m_body));
        if (answers.isEmpty()) {
            auto* none = entryText(QStringLiteral("Add a variant below to start drafting answers."),
                                   TextRole::BodySmall, QStringLiteral("questionNoVariants"), m_body);
            none->setColorToken(VorlinColors::mutedToken);
            body->addWidget(none);
        }
        auto* add = new IconTextButton(QStringLiteral("add"), 18, QStringLiteral("Add variant"), font(), true,
                                       m_body);
        add->setObjectName(QStringLiteral("questionAddVariant"));
        const QString questionId = question.id;
        // A fresh variant with only the question id set has an empty id, so the dialog treats it
        // as new.
        connect(add, &QAbstractButton::clicked, this, [self, questionId] {
            if (self) {
                InterviewAnswer fresh;
                fresh.questionId = questionId;
                self->showAnswerDialog(questionId, std::nullopt, fresh);
            }
        });
        body->addWidget(add, 0, Qt::AlignLeft);
        // Cards start collapsed; only the header shows until it is tapped.
        m_body->hide();
        column->addWidget(m_body);
        outer->addLayout(column, 1);
        header->onTap = [this] { m_body->setVisible(!m_body->isVisible()); };
        header->setObjectName(QStringLiteral("questionHeader"));
        header->setCursor(Qt::PointingHandCursor);
        header->setAccessibleName(question.prompt);
        // Keys reach the same toggle as a click, through onTap.
        kit::ui::activateOnKeys(header, [header] { header->onTap(); });
    }

private:
    class Header : public QWidget {
    public:
        using QWidget::QWidget;
        std::function<void()> onTap;

    protected:
        // Only a left-button release still inside the header toggles, so dragging off cancels the
        // tap.
        void mouseReleaseEvent(QMouseEvent* event) override {
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
                onTap();
        }
    };

    QWidget* m_body;
};

// A stack of four pages (loading, error, empty, list) that rebuild picks between; the floating add
// button stays hidden until the list page is shown.
InterviewPrepTab::InterviewPrepTab(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("interviewPrepTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(this);
    column->addWidget(m_body);
    m_loading = kit::ui::centredLoading(m_body);
    m_loading->setObjectName(QStringLiteral("interviewPrepLoading"));
    m_body->addWidget(m_loading);
    // Retry invalidates both providers through refresh.
    m_error = new LoadFailure(
        {.name = QStringLiteral("interviewPrepError"),
         .retryName = QStringLiteral("profileErrorRetry"),
         .prefix = QString(),
         .look = LoadFailure::Look::titledFilledRetry,
         .title = QStringLiteral("Failed to load")},
        [this] { refresh(); }, m_body);
    m_body->addWidget(m_error);
    m_empty = new EmptyState(
        QStringLiteral("question_answer"), QStringLiteral("No prep questions yet"),
        QStringLiteral("Add a question and start drafting answers \u2014 including STAR-format "
                       "stories for behavioral questions."),
        QStringLiteral("Add Question"), [this] { showQuestionDialog(std::nullopt, InterviewQuestion()); },
        m_body);
    m_empty->setObjectName(QStringLiteral("interviewPrepEmpty"));
    m_body->addWidget(m_empty);

    // The large bottom margin leaves room below the last rows for the floating add button.
    m_list = new RowList(QMargins(16, 12, 16, 88), m_body);
    m_list->setObjectName(QStringLiteral("interviewPrepList"));
    m_body->addWidget(m_list);

    m_fab = new TokenIconButton(QStringLiteral("add"), VorlinColors::onAccentToken,
                                QStringLiteral("Question"), this);
    m_fab->setObjectName(QStringLiteral("interviewPrepAdd"));
    setVariant(m_fab, variant::fab);
    connect(m_fab, &QPushButton::clicked, this,
            [this] { showQuestionDialog(std::nullopt, InterviewQuestion()); });
    m_list->setFollower(m_fab);
    m_fab->hide();
}

// Checks go in order: loading, then error (the questions' error shown first), then no questions.
// No questions shows the empty page even when variants exist.
void InterviewPrepTab::rebuild() {
    const AsyncValue<QList<InterviewQuestion>> questions = watch(questionsProvider);
    const AsyncValue<QList<InterviewAnswer>> answers = watch(answersProvider);
    m_fab->hide();
    if (questions.isLoading() || answers.isLoading()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (questions.hasError() || answers.hasError()) {
        m_error->setError(questions.hasError() ? questions.errorText() : answers.errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (questions.value().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // Variants are grouped once by question id, keeping their fetch order within each question.
    QHash<QString, QList<InterviewAnswer>> byQuestion;
    for (const InterviewAnswer& answer : answers.value())
        byQuestion[answer.questionId].append(answer);
    QList<RowList::Row> rows;
    for (const auto& [key, label] : interviewCategories()) {
        QList<InterviewQuestion> inSection;
        for (const InterviewQuestion& question : questions.value())
            if (question.category == key)
                inSection << question;
        if (inSection.isEmpty())
            continue;
        // Only the first section heading drops its top margin.
        const bool first = rows.isEmpty();
        // Section rows are keyed by category and question rows by question id.
        rows << RowList::Row::of(QStringLiteral("section:") + key, std::pair(label, first), [label, first] {
            auto* heading =
                entryText(label, TextRole::LabelLarge, QStringLiteral("prepSectionHeading"), nullptr);
            heading->setWeight(QFont::Bold);
            heading->setLetterSpacing(0.6);
            heading->setContentsMargins(2, first ? 0 : 10, 0, 2);
            return static_cast<QWidget*>(heading);
        });
        for (const InterviewQuestion& question : inSection) {
            const QList<InterviewAnswer> answered = byQuestion.value(question.id);
            // The value given with a question row is its JSON plus every variant's JSON, so it
            // changes whenever the question or any of its variants does.
            QJsonArray stamp{question.toJson()};
            for (const InterviewAnswer& answer : answered)
                stamp.append(answer.toJson());
            rows << RowList::Row::of(question.id, stamp, [this, question, answered]() -> QWidget* {
                return new QuestionCard(this, question, answered);
            });
        }
    }
    m_list->setRows(std::move(rows));
    m_body->setCurrentWidget(m_list);
    m_fab->show();
    // Placed after showing so the button is positioned for the current size.
    placeButton();
}

// Only whether editing is set matters; start supplies the values the form opens with.
void InterviewPrepTab::showQuestionDialog(std::optional<InterviewQuestion> editing, InterviewQuestion start) {
    const bool isNew = !editing.has_value();
    openFormDialog(
        this, container(), 420,
        [isNew, start](kit::state::ProviderContainer* container, kit::ui::DialogHandle<bool> handle,
                       std::function<void()> onSaved) -> QWidget* {
            return new QuestionDialog(container, std::move(handle), std::move(onSaved), isNew, start);
        },
        [](kit::state::ProviderContainer& container) { container.invalidate(questionsProvider); },
        QStringLiteral("Saving a question"));
}

void InterviewPrepTab::showAnswerDialog(QString questionId, std::optional<InterviewAnswer> editing,
                                        InterviewAnswer start) {
    const bool isNew = !editing.has_value();
    const QPointer<InterviewPrepTab> self(this);
    // Through the weak pointer, once the tab is gone the callback yields no siblings to unmark.
    AnswerDialog::ClearedDefaults cleared = [self](const InterviewAnswer& chosen) {
        return self ? self->clearedDefaults(chosen) : QList<InterviewAnswer>();
    };
    openFormDialog(
        this, container(), 480,
        [questionId, isNew, start, cleared](kit::state::ProviderContainer* container,
                                            kit::ui::DialogHandle<bool> handle,
                                            std::function<void()> onSaved) -> QWidget* {
            return new AnswerDialog(container, std::move(handle), std::move(onSaved), questionId, isNew,
                                    start, cleared);
        },
        [](kit::state::ProviderContainer& container) { container.invalidate(answersProvider); },
        QStringLiteral("Saving a variant"));
}

// Uses the variants already loaded, or none while they load or failed. For q1 with A and C marked
// default and B chosen, it returns A and C unmarked.
QList<InterviewAnswer> InterviewPrepTab::clearedDefaults(const InterviewAnswer& chosen) {
    QList<InterviewAnswer> cleared;
    const AsyncValue<QList<InterviewAnswer>> loaded = read(answersProvider);
    for (const InterviewAnswer& answer : loaded.valueOr({}))
        if (answer.questionId == chosen.questionId && answer.isDefault && answer.id != chosen.id)
            cleared << answer.copyWith(false);
    return cleared;
}

QCoro::Task<void> InterviewPrepTab::setDefault(InterviewAnswer answer) {
    kit::async::Mounted<InterviewPrepTab> mounted(this);
    const QPointer<kit::state::ProviderContainer> container(this->container());
    const std::shared_ptr<InterviewPrepRepository> repository = read(interviewPrepRepositoryProvider);
    // The unmarked siblings and the newly marked variant go in one batch.
    const QList<InterviewAnswer> rows =
        clearedDefaults(answer) + QList<InterviewAnswer>{answer.copyWith(true)};
    // The lambda takes locals by reference, which holds because runWrite is awaited here.
    const bool stored = co_await kit::ui::runWrite(
        this, [&]() -> QCoro::Task<void> { co_await repository->upsertAnswers(rows); }, savingFailure);
    // The variants are reread whether the batch failed or succeeded.
    if (!stored) {
        if (container)
            container->invalidate(answersProvider);
        co_return;
    }
    if (container)
        container->invalidate(answersProvider);
}

QCoro::Task<void> InterviewPrepTab::confirmDeleteQuestion(InterviewQuestion question) {
    kit::async::Mounted<InterviewPrepTab> mounted(this);
    const bool confirmed = co_await kit::ui::confirmDialog(
        this, QStringLiteral("Delete this question?"),
        QStringLiteral("All saved answer variants will also be deleted."), QStringLiteral("Cancel"),
        QStringLiteral("Delete"), tokens(this).danger());
    // After the dialog closes, the tab may be gone; then nothing is deleted.
    if (!confirmed || !mounted)
        co_return;
    const QPointer<kit::state::ProviderContainer> container(this->container());
    const std::shared_ptr<InterviewPrepRepository> repository = read(interviewPrepRepositoryProvider);
    if (!co_await kit::ui::runWrite(
            this, [&]() -> QCoro::Task<void> { co_await repository->deleteQuestion(question.id); },
            deletingFailure))
        co_return;
    // The variants are reloaded too, because the confirmation says the question's variants go with
    // it.
    if (container) {
        container->invalidate(questionsProvider);
        container->invalidate(answersProvider);
    }
}

QCoro::Task<void> InterviewPrepTab::confirmDeleteAnswer(InterviewAnswer answer) {
    kit::async::Mounted<InterviewPrepTab> mounted(this);
    const bool confirmed = co_await kit::ui::confirmDialog(
        this, QStringLiteral("Delete this variant?"), QStringLiteral("This cannot be undone."),
        QStringLiteral("Cancel"), QStringLiteral("Delete"), tokens(this).danger());
    // Both cancelling and a tab closed during the dialog end here without deleting.
    if (!confirmed || !mounted)
        co_return;
    const QPointer<kit::state::ProviderContainer> container(this->container());
    const std::shared_ptr<InterviewPrepRepository> repository = read(interviewPrepRepositoryProvider);
    if (!co_await kit::ui::runWrite(
            this, [&]() -> QCoro::Task<void> { co_await repository->deleteAnswer(answer.id); },
            deletingFailure))
        co_return;
    // Only the variants reload; the question list is unchanged.
    if (container)
        container->invalidate(answersProvider);
}

// Dropping both cached results makes rebuild show the loading page and fetch again.
void InterviewPrepTab::refresh() {
    invalidate(questionsProvider);
    invalidate(answersProvider);
}

void InterviewPrepTab::resizeEvent(QResizeEvent* event) {
    ConsumerWidget::resizeEvent(event);
    placeButton();
}

void InterviewPrepTab::placeButton() {
    // At least 120 by 48, set 16 pixels from the bottom-right corner, and raised above the stack
    // it floats over.
    const QSize size = m_fab->sizeHint().expandedTo(QSize(120, 48));
    m_fab->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(),
                       size.height());
    m_fab->raise();
}

} // namespace vorlin
