/*
 * Runs a three-step wizard that gathers a user's name, phone, location, target roles, LinkedIn
 * address and summary, then writes them as one profile record. Pages holds the three scrolling
 * forms side by side and slides between them. showStep refreshes the header, progress bar and
 * button labels from m_step, then moves Pages. nextStep checks the current step's fields before it
 * advances, and on the last step it starts saveProfile detached unless a save is already running.
 * rebuild fills in the name once, from the sign-up name provider or the current user's metadata.
 * saveProfile merges into any stored row or creates a new one, upserts it and then goes to "/".
 */
#include "screens/auth/profile_setup_screen.h"

#include "core/app_theme.h"
#include "core/icons.h"
#include "core/vorlin_colors.h"
#include "models/profile.h"
#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "repositories/profile_repository.h"
#include "screens/auth/auth_rules.h"
#include "screens/auth/auth_widgets.h"
#include "widgets/chip_keys.h"
#include "widgets/detail_scaffolds.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/painting.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/change_check.h>
#include <routing/router.h>
#include <ui/button_text.h>
#include <ui/flow_layout.h>
#include <ui/keyboard.h>
#include <ui/progress_ring.h>

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <stdexcept>

namespace vorlin {

namespace {

// Maximum summary length in QChar units. The textChanged handler cuts longer text down to it, and
// the counter reads "n/1000".
constexpr int kSummaryLimit = 1000;

// A painted bar: the share `value` (0-1) filled in the accent on a sunken track, rounded ends.
class StepProgress : public QWidget {
public:
    // The bar is a fixed 6 px tall, and its width comes from the layout it sits in.
    explicit StepProgress(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("setupProgress"));
        setFixedHeight(6);
    }
    void setValue(qreal value) {
        m_value = value;
        update();
    }
    qreal value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        // The highest surface-container colour.
        painter.fillPath(track, palette.sunken());
        QPainterPath fill;
        // The fill width is the bar width times m_value. showStep passes 1/3, 2/3 or 1, so on a
        // 300 px bar the second step fills 200 px. The same 4 px radius keeps the fill's ends
        // matching the track.
        fill.addRoundedRect(QRectF(0, 0, width() * m_value, height()), 4, 4);
        painter.fillPath(fill, palette.accent());
    }

private:
    // Share filled, set only through setValue, which also repaints.
    qreal m_value = 0;
};

// A rounded panel in a token colour with a border.
class Panel : public QWidget {
public:
    // The fill token is drawn at fillOpacity through withOpacity, and the border token is drawn as
    // a 1 px outline at full strength.
    Panel(VorlinColors::Token fill, qreal fillOpacity, VorlinColors::Token border, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_opacity(fillOpacity)
        , m_border(border) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VorlinColors& palette = tokens(this);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px border on pixel centres, so its outer half is not cut
        // off at the widget edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, withOpacity(palette.color(m_fill), m_opacity));
        painter.setPen(QPen(palette.color(m_border), 1));
        painter.drawPath(shape);
    }

private:
    VorlinColors::Token m_fill;
    qreal m_opacity;
    VorlinColors::Token m_border;
};

// A role: its text on the primary container and a small close button.
QWidget* roleChip(const QString& role, std::function<void()> onRemove, QWidget* parent) {
    // Fill and border use the same tint token, so the border merges into the fill.
    auto* chip = new Panel(VorlinColors::accentTintToken, 1.0, VorlinColors::accentTintToken, parent);
    chip->setObjectName(QStringLiteral("roleChip"));
    // The chip carries its role text as the "role" property.
    chip->setProperty("role", role);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(4);
    auto* label = new StyledText(role, TextRole::LabelLarge, chip);
    label->setObjectName(QStringLiteral("roleChipText"));
    label->setCutsInMiddle(true);
    row->addWidget(label);
    auto* close = new IconButton(QStringLiteral("close"), 16, chip);
    close->setObjectName(QStringLiteral("roleChipRemove"));
    close->setToolTip(QStringLiteral("Remove"));
    close->setFixedSize(26, 26);
    // The lambda owns the moved-in callback. Because the chip is the connection's context, the
    // connection ends when the chip is deleted.
    QObject::connect(close, &QAbstractButton::clicked, chip,
                     [onRemove = std::move(onRemove)] { onRemove(); });
    row->addWidget(close);
    return chip;
}

// Wraps a page form in a frameless scroll area that resizes the form to its own width and never
// scrolls sideways, so long forms scroll only vertically. Both the viewport and the form leave
// their backgrounds unfilled, so the screen's background shows through.
QWidget* scrollingForm(QWidget* form, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    return scroll;
}

// "  Paris " becomes "Paris". An empty or all-whitespace entry becomes nullopt, so a blank field
// is saved as no value rather than as an empty string.
std::optional<QString> blankAsNone(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// The three pages side by side, one in view; moving to another slides them over 350 ms.
class ProfileSetupScreen::Pages : public QWidget {
public:
    // m_slide animates m_offset, a fractional page index, and each new value lays the pages out
    // again. The final place() on finished runs once the animation is no longer Running, so the
    // page that slid away gets hidden.
    explicit Pages(QWidget* parent)
        : QWidget(parent)
        , m_slide(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("setupPages"));
        m_slide->setDuration(350);
        m_slide->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_offset = v.toReal();
            place();
        });
        connect(m_slide, &QVariantAnimation::finished, this, [this] { place(); });
    }
    // Pages are indexed in the order they are added, and m_step relies on that order: 0 is
    // personal info, 1 is roles, 2 is the summary.
    void addPage(QWidget* page) {
        page->setParent(this);
        m_pages.append(page);
        place();
    }
    // QList::value gives nullptr for an index out of range.
    QWidget* page(int index) const { return m_pages.value(index); }
    // Stopping first lets a new move that starts mid-slide begin from the current fractional
    // offset. For example, pressing Back at offset 0.4 slides from 0.4 to 0 instead of jumping.
    // When unanimated or hidden, the pages snap straight to the index.
    void moveTo(int index, bool animate) {
        m_current = index;
        m_slide->stop();
        if (!animate || !isVisible()) {
            m_offset = index;
            place();
            return;
        }
        m_slide->setStartValue(m_offset);
        m_slide->setEndValue(qreal(index));
        m_slide->start();
        // place() runs now with the animation already Running, so the target page, which lies
        // within one page of the offset, is shown before the first value arrives.
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Page i sits at x = (i - m_offset) * width. With a width of 400 and an offset of 0.5, page 0
    // is at -200, page 1 at 200 and page 2 at 600. Only the current page is shown, plus, while
    // sliding, any page less than one page away from the offset.
    void place() {
        const bool sliding = m_slide->state() == QAbstractAnimation::Running;
        for (int i = 0; i < m_pages.size(); ++i) {
            QWidget* page = m_pages[i];
            page->setGeometry(qRound((i - m_offset) * width()), 0, width(), height());
            // Off-screen pages stay out of the focus chain.
            page->setVisible(i == m_current || (sliding && std::abs(i - m_offset) < 1.0));
        }
    }

    QList<QWidget*> m_pages;
    QVariantAnimation* m_slide;
    // The target step, which stays visible even after the slide ends.
    int m_current = 0;
    // Fractional position of the view, from 0 to the last index.
    qreal m_offset = 0;
};

// Builds a top bar (back arrow, title, Skip), the step header (title, count, progress bar,
// subtitle), the three pages, a divider and the Back/Next buttons.
ProfileSetupScreen::ProfileSetupScreen(QWidget* parent)
    : ConsumerWidget(parent) {
    setObjectName(QStringLiteral("profileSetupScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 12, 6);
    bar->setSpacing(4);
    IconButton* back = backArrow(QStringLiteral("setupBackArrow"), this);
    // Both the arrow and the Back button step back through prevStep, which does nothing on step 0.
    connect(back, &QAbstractButton::clicked, this, &ProfileSetupScreen::prevStep);
    m_backArrow = back;
    bar->addWidget(back);
    auto* barTitle = new StyledText(QStringLiteral("Profile Setup"), TextRole::TitleLarge, this);
    bar->addSpacing(8);
    bar->addWidget(barTitle, 1);
    auto* skipButton = new QPushButton(QStringLiteral("Skip"), this);
    skipButton->setObjectName(QStringLiteral("setupSkipButton"));
    skipButton->setProperty("muted", true);
    setVariant(skipButton, variant::text);
    connect(skipButton, &QPushButton::clicked, this, &ProfileSetupScreen::skip);
    bar->addWidget(skipButton);
    page->addLayout(bar);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(24, 12, 24, 12);
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    m_title = new StyledText(QString(), TextRole::TitleMedium, this);
    m_title->setObjectName(QStringLiteral("setupStepTitle"));
    m_title->setWeight(600);
    titleRow->addWidget(m_title, 1);
    m_count = new StyledText(QString(), TextRole::BodySmall, this);
    m_count->setObjectName(QStringLiteral("setupStepCount"));
    titleRow->addWidget(m_count);
    header->addLayout(titleRow);
    m_progress = new StepProgress(this);
    header->addWidget(m_progress);
    m_subtitle = new StyledText(QString(), TextRole::BodySmall, this);
    m_subtitle->setObjectName(QStringLiteral("setupStepSubtitle"));
    header->addWidget(m_subtitle);
    page->addLayout(header);

    m_pages = new Pages(this);
    // The order of addition must match the stepTitle and stepSubtitle arrays and the step checks
    // in nextStep.
    m_pages->addPage(buildPersonalInfo());
    m_pages->addPage(buildTargetRoles());
    m_pages->addPage(buildSummary());
    page->addWidget(m_pages, 1);

    auto* line = new QFrame(this);
    setVariant(line, variant::divider);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    page->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 16, 24, 16);
    buttons->setSpacing(12);
    m_backButton = tallButton(QStringLiteral("Back"), QStringLiteral("setupBackButton"), true, this);
    connect(m_backButton, &QPushButton::clicked, this, &ProfileSetupScreen::prevStep);
    buttons->addWidget(m_backButton, 1);
    m_mainButton = tallButton(QStringLiteral("Next"), QStringLiteral("setupNextButton"), false, this);
    connect(m_mainButton, &QPushButton::clicked, this, &ProfileSetupScreen::nextStep);
    // Stretch factors 1 and 2 give the main button twice the width of Back.
    buttons->addWidget(m_mainButton, 2);
    page->addLayout(buttons);

    // This has to come after every widget exists, because showStep writes the header, the buttons
    // and the pages. Passing false makes step 0 appear without a slide.
    showStep(false);
}

// Page 0. nextStep checks the name and phone rules here, and location has no rule. Enter moves
// from name to phone to location, and then runs nextStep.
QWidget* ProfileSetupScreen::buildPersonalInfo() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    m_name = new AuthField(QStringLiteral("setupNameField"), QStringLiteral("Full Name *"),
                           QStringLiteral("Jane Doe"), QStringLiteral("person"), form);
    m_name->setRule(auth_rules::validateFullName);
    m_phone = new AuthField(QStringLiteral("setupPhoneField"), QStringLiteral("Phone Number"),
                            QStringLiteral("+1 (555) 000-0000"), QStringLiteral("phone"), form);
    m_phone->setRule(auth_rules::validatePhone);
    m_location = new AuthField(QStringLiteral("setupLocationField"), QStringLiteral("Location"),
                               QStringLiteral("e.g. San Francisco, CA"), QStringLiteral("location_on"), form);
    for (AuthField* field : {m_name, m_phone, m_location})
        column->addWidget(field);
    column->addStretch(1);
    connect(m_name->edit(), &QLineEdit::returnPressed, this, [this] { m_phone->edit()->setFocus(); });
    connect(m_phone->edit(), &QLineEdit::returnPressed, this, [this] { m_location->edit()->setFocus(); });
    connect(m_location->edit(), &QLineEdit::returnPressed, this, &ProfileSetupScreen::nextStep);
    return scrollingForm(form, this);
}

// Page 1. The role field and add button feed m_roles. Added roles show as chips in a flow layout,
// or as an explanatory panel when there are none. The LinkedIn field is checked by nextStep on
// this step.
QWidget* ProfileSetupScreen::buildTargetRoles() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(12);
    m_roleInput = new AuthField(QStringLiteral("setupRoleField"), QStringLiteral("Add a Target Role"),
                                QStringLiteral("e.g. Software Engineer"), QStringLiteral("work"), form);
    inputRow->addWidget(m_roleInput, 1);
    auto* add = new TonalIconButton(QStringLiteral("add"), form);
    add->setObjectName(QStringLiteral("setupAddRoleButton"));
    add->setToolTip(QStringLiteral("Add role"));
    inputRow->addWidget(add, 0, Qt::AlignBottom);
    column->addLayout(inputRow);
    connect(add, &QAbstractButton::clicked, this, &ProfileSetupScreen::addRole);
    // Both the button and Enter in the role field add the typed role.
    connect(m_roleInput->edit(), &QLineEdit::returnPressed, this, &ProfileSetupScreen::addRole);

    m_roleChips = new QWidget(form);
    m_roleChips->setObjectName(QStringLiteral("setupRoleChips"));
    // The roles are typed text too, though their field is cleared as each is added.
    kit::routing::setInputValue(m_roleChips, [this] { return m_roles.join(u'\n'); });
    // Chips wrap with 8 px spacing, and the flow layout's margins are zeroed on the next line
    // through layout().
    new kit::ui::FlowLayout(m_roleChips, 8, 8);
    m_roleChips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_roleChips);
    // The callback removes the most recently added role and does nothing when the list is empty.
    m_roleKeys =
        new ChipKeys(m_roleInput->edit(), add, m_roleChips, QStringLiteral("roleChipRemove"), [this] {
            if (!m_roles.isEmpty())
                removeRole(m_roles.last());
        });
    auto* empty = new Panel(VorlinColors::sunkenToken, 1.0, VorlinColors::lineFaintToken, form);
    empty->setObjectName(QStringLiteral("setupRolesEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    auto* emptyText =
        new StyledText(QStringLiteral("Add roles you are targeting, such as \"Product Manager\" or "
                                      "\"Senior Engineer\". You can add multiple."),
                       TextRole::BodySmall, empty);
    emptyText->setWrap(true);
    emptyText->setHorizontalAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(emptyText);
    m_rolesEmpty = empty;
    column->addWidget(empty);

    m_linkedIn =
        new AuthField(QStringLiteral("setupLinkedInField"), QStringLiteral("LinkedIn Profile URL"),
                      QStringLiteral("https://linkedin.com/in/janedoe"), QStringLiteral("link"), form);
    m_linkedIn->setRule(auth_rules::validateLinkedIn);
    column->addWidget(m_linkedIn);
    connect(m_linkedIn->edit(), &QLineEdit::returnPressed, this, &ProfileSetupScreen::nextStep);
    column->addStretch(1);
    // This must run after m_roleKeys and m_rolesEmpty exist, since showRoles uses both to pick
    // chips or the empty panel.
    showRoles();
    return scrollingForm(form, this);
}

// Page 2 is a tip panel, then a plain-text summary capped at kSummaryLimit with a live counter
// below it.
QWidget* ProfileSetupScreen::buildSummary() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    auto* tip = new Panel(VorlinColors::accentTintToken, 0.4, VorlinColors::accentTintToken, form);
    tip->setObjectName(QStringLiteral("setupSummaryTip"));
    auto* tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(14, 14, 14, 14);
    tipRow->setSpacing(12);
    tipRow->addWidget(new PaintedIcon(QStringLiteral("lightbulb"), 20, VorlinColors::accentToken, tip), 0,
                      Qt::AlignTop);
    auto* tipText = new StyledText(
        QStringLiteral("A strong professional summary highlights your experience, skills, and what you bring "
                       "to a new role. Keep it concise \u2014 3 to 5 sentences."),
        TextRole::BodySmall, tip);
    tipText->setWrap(true);
    tipRow->addWidget(tipText, 1);
    column->addWidget(tip);

    column->addWidget(fieldCaption(QStringLiteral("Professional Summary"), form));
    m_summary = new QPlainTextEdit(form);
    m_summary->setObjectName(QStringLiteral("setupSummaryField"));
    m_summary->setPlaceholderText(
        QStringLiteral("Experienced software engineer with 5+ years building scalable web applications..."));
    // Tab leaves the field instead of inserting a tab character.
    m_summary->setTabChangesFocus(true);
    const int lineHeight = m_summary->fontMetrics().lineSpacing();
    // The field is 6 to 12 text lines tall, plus 26 px.
    m_summary->setMinimumHeight(lineHeight * 6 + 26);
    m_summary->setMaximumHeight(lineHeight * 12 + 26);
    column->addWidget(m_summary);
    m_summaryCounter = new StyledText(QStringLiteral("0/%1").arg(kSummaryLimit), TextRole::BodySmall, form);
    m_summaryCounter->setObjectName(QStringLiteral("setupSummaryCounter"));
    m_summaryCounter->setHorizontalAlignment(Qt::AlignRight);
    column->addWidget(m_summaryCounter);
    // Pasting 1200 characters leaves the first 1000, and the counter reads "1000/1000". The signal
    // blocker stops setPlainText from re-entering this handler. The cursor moves to the end
    // because replacing the text would otherwise reset it.
    connect(m_summary, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_summary->toPlainText();
        if (text.size() > kSummaryLimit) {
            text.truncate(kSummaryLimit);
            const QSignalBlocker block(m_summary);
            m_summary->setPlainText(text);
            m_summary->moveCursor(QTextCursor::End);
        }
        m_summaryCounter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kSummaryLimit));
    });
    column->addStretch(1);
    return scrollingForm(form, this);
}

// The ConsumerWidget hook. m_nameTaken makes the prefill happen only on its first call. The
// provider is then reset to empty, so the same name is not picked up again.
void ProfileSetupScreen::rebuild() {
    // The name typed at sign-up, taken once.
    if (m_nameTaken)
        return;
    m_nameTaken = true;
    QString typed = read(signupFullNameProvider);
    notifier(signupFullNameProvider)->set(QString());
    // After a restart, the name sent with the sign-up.
    if (typed.isEmpty()) {
        if (const std::optional<kit::backend::User> user = read(currentUserProvider))
            typed = user->raw.value(QLatin1String("user_metadata"))
                        .toObject()
                        .value(QLatin1String("full_name"))
                        .toString()
                        .trimmed();
    }
    // The field is filled only while empty, so nothing the user has already typed is overwritten.
    if (!typed.isEmpty() && m_name->text().isEmpty())
        m_name->edit()->setText(typed);
}

// Indexed by m_step, which nextStep and prevStep keep between 0 and 2.
QString ProfileSetupScreen::stepTitle() const {
    static const char* const titles[] = {"Personal Information", "Target Roles", "Professional Summary"};
    return QString::fromLatin1(titles[m_step]);
}

QString ProfileSetupScreen::stepSubtitle() const {
    static const char* const subtitles[] = {"Tell us a bit about yourself",
                                            "What kind of roles are you looking for?",
                                            "A brief professional summary for your profile"};
    return QString::fromLatin1(subtitles[m_step]);
}

// On step 1 this shows "Step 2 of 3", a 2/3 progress bar and the Back controls, with the main
// button reading "Next". On step 2 the main button reads "Save & Continue". Focus moves to the
// step's first input.
void ProfileSetupScreen::showStep(bool animate) {
    m_title->setText(stepTitle());
    m_subtitle->setText(stepSubtitle());
    m_count->setText(QStringLiteral("Step %1 of %2").arg(m_step + 1).arg(stepCount));
    static_cast<StepProgress*>(m_progress)->setValue(qreal(m_step + 1) / stepCount);
    m_backArrow->setVisible(m_step > 0);
    m_backButton->setVisible(m_step > 0);
    kit::ui::setButtonText(m_mainButton, m_step == stepCount - 1 ? QStringLiteral("Save & Continue")
                                                                 : QStringLiteral("Next"));
    m_pages->moveTo(m_step, animate);
    focusStep();
}

void ProfileSetupScreen::focusStep() {
    // If the page has no input, focus stays where it is.
    if (QWidget* input = kit::ui::firstInput(m_pages->page(m_step)))
        input->setFocus(Qt::OtherFocusReason);
}

void ProfileSetupScreen::showEvent(QShowEvent* event) {
    ConsumerWidget::showEvent(event);
    // Focus moves only when it is not already inside this screen, so showing the screen again does
    // not steal it from a field.
    if (!isAncestorOf(QApplication::focusWidget()))
        focusStep();
}

// The step checks are step 0 for name and phone, step 1 for LinkedIn, and none on the summary. On
// the last step a press starts the save, unless m_saving shows one is already running, and it
// never advances past the last step.
void ProfileSetupScreen::nextStep() {
    if (m_step == 0 && !validateAll({m_name, m_phone}))
        return;
    if (m_step == 1 && !validateAll({m_linkedIn}))
        return;
    if (m_step == stepCount - 1) {
        if (!m_saving)
            kit::async::runDetached(saveProfile(), QStringLiteral("Saving the profile"));
        return;
    }
    ++m_step;
    showStep(true);
}

void ProfileSetupScreen::prevStep() {
    if (m_step == 0)
        return;
    --m_step;
    showStep(true);
}

void ProfileSetupScreen::skip() {
    // Dropping what was typed is what Skip says, as Cancel does on a form.
    kit::routing::acceptChanges(this);
    // Without a router, nothing navigates.
    if (auto* router = kit::routing::Router::of(this))
        router->go(QStringLiteral("/"));
}

// A blank entry is ignored. An exact duplicate, compared case-sensitively, adds no second chip,
// but the field is still cleared. Adding "Engineer" twice gives one chip.
void ProfileSetupScreen::addRole() {
    const QString role = m_roleInput->text().trimmed();
    if (role.isEmpty())
        return;
    if (!m_roles.contains(role)) {
        m_roles.append(role);
        showRoles();
    }
    m_roleInput->edit()->clear();
}

void ProfileSetupScreen::removeRole(const QString& role) {
    // removeOne drops the first match. Since addRole never stores duplicates, that match is the
    // only one.
    if (m_roles.removeOne(role))
        showRoles();
}

void ProfileSetupScreen::showRoles() {
    // The chip factory captures the role text by value, so its remove button removes that role by
    // name whatever its position later becomes.
    m_roleKeys->lay(int(m_roles.size()), [this](int i) {
        const QString role = m_roles.at(i);
        return roleChip(
            role, [this, role] { removeRole(role); }, m_roleChips);
    });
    m_roleChips->setVisible(!m_roles.isEmpty());
    m_rolesEmpty->setVisible(m_roles.isEmpty());
}

// m_saving also makes nextStep ignore presses while this save runs.
void ProfileSetupScreen::setSaving(bool saving) {
    m_saving = saving;
    kit::ui::setButtonBusy(m_mainButton, saving, QColor(Qt::white));
}

// Sets the busy state, reads the signed-in user and the form, then awaits the stored row and then
// the upsert. Mounted is checked after the awaits, so a screen destroyed meanwhile is never
// touched. Any exception becomes the failure text.
QCoro::Task<void> ProfileSetupScreen::saveProfile() {
    setSaving(true);
    kit::async::Mounted<ProfileSetupScreen> mounted(this);
    QString failure;
    try {
        const std::optional<kit::backend::User> user = read(currentUserProvider);
        // With no signed-in user, this throw lands in the catch below and is shown as a save
        // failure.
        if (!user)
            throw std::runtime_error("Exception: Not authenticated");
        const std::shared_ptr<ProfileRepository> repository = read(profileRepositoryProvider);
        const QString fullName = m_name->text().trimmed();
        const std::optional<QString> phone = blankAsNone(m_phone->text());
        const std::optional<QString> location = blankAsNone(m_location->text());
        const std::optional<QString> linkedIn = blankAsNone(m_linkedIn->text());
        const std::optional<QString> summary = blankAsNone(m_summary->toPlainText());
        // Every value is copied before the first await, so edits made during the fetch do not
        // change what is written.
        const QStringList roles = m_roles;
        const QString userId = user->id;
        // An existing row keeps its creation time and what the wizard leaves blank.
        const std::optional<Profile> stored = co_await repository->fetchProfile(userId);
        // If the screen is gone, it returns before writing anything and without touching widgets.
        if (!mounted)
            co_return;
        const QDateTime now = QDateTime::currentDateTime();
        Profile profile;
        if (stored) {
            profile =
                stored->copyWith(roles.isEmpty() ? stored->targetRoles : roles, {.fullName = fullName,
                                                                                 .linkedinUrl = linkedIn,
                                                                                 .location = location,
                                                                                 .phone = phone,
                                                                                 .summary = summary,
                                                                                 .updatedAt = now});
        } else {
            // A new row takes the user id as its id and the signed-in user's email, with created
            // and updated set to the same moment.
            profile = Profile{.id = userId,
                              .fullName = fullName,
                              .email = user->email,
                              .phone = phone,
                              .location = location,
                              .linkedinUrl = linkedIn,
                              .summary = summary,
                              .targetRoles = roles,
                              .createdAt = now,
                              .updatedAt = now};
        }
        // Errors from the write also land in the catch.
        co_await repository->upsertProfile(profile);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!mounted)
        co_return;
    // The busy state is cleared before checking for failure, so the main button works again after
    // an error.
    setSaving(false);
    if (!failure.isEmpty()) {
        showErrorBar(this, QStringLiteral("Failed to save profile: ") + failure);
        co_return;
    }
    // With the profile saved, its input is accepted before leaving for "/". Without a router, the
    // screen stays.
    kit::routing::acceptChanges(this);
    if (auto* router = kit::routing::Router::of(this))
        router->go(QStringLiteral("/"));
}

} // namespace vorlin
