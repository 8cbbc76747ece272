// Renders one page of themed widgets in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the
// pictures as PNG files.
#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/icons.h"
#include "widgets/vorlin_logo.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using vorlin::TextRole;
using vorlin::VorlinColors;

namespace {

// Warnings and criticals seen during a render; each row clears it before building its page.
QStringList g_warnings;
// The handler installed before ours, kept so messages still reach it and so it can be put back.
QtMessageHandler g_previous = nullptr;

// Records warnings and criticals apart from the offscreen platform's one, then passes every
// message on to the previous handler.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform's own complaint says nothing about the theme.
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        !message.contains(QLatin1String("propagateSizeHints")))
        g_warnings << message;
    // Null when no handler was installed before, in which case nothing is passed on.
    if (g_previous)
        g_previous(type, context, message);
}

// A parentless label; once added to a layout it belongs to the widget that layout is installed on.
QLabel* label(const QString& text, TextRole role) {
    auto* l = new QLabel(text);
    vorlin::setTextRole(l, role);
    return l;
}

// A null variant leaves the default look, which the page labels "Filled".
QPushButton* button(const QString& text, const char* variant, bool enabled = true) {
    auto* b = new QPushButton(text);
    if (variant)
        vorlin::setVariant(b, variant);
    b->setEnabled(enabled);
    return b;
}

// Builds a parentless page the caller owns: a fixed 80 px rail, a 1 px divider, and a content area
// of three grid columns that takes all remaining width.
QWidget* buildPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("gallery"));
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // A rail-like strip with the tile logo and the shell's icons.
    auto* rail = new QFrame;
    vorlin::setVariant(rail, vorlin::variant::navigation);
    rail->setFixedWidth(80);
    auto* railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(0, 16, 0, 16);
    railLayout->setSpacing(8);
    railLayout->addWidget(new vorlin::VorlinLogo(40, true), 0, Qt::AlignHCenter);
    railLayout->addSpacing(16);
    // Ten icon names; only the first is drawn in the accent and with the icon call's flag set, the
    // rest in the muted colour.
    const char* icons[] = {"home",          "business",     "description",       "person",    "event",
                           "card_giftcard", "check_circle", "stacked_bar_chart", "edit_note", "settings"};
    bool first = true;
    for (const char* name : icons) {
        auto* b = new QToolButton;
        const QColor c = first ? vorlin::tokens().accent() : vorlin::tokens().muted();
        b->setIcon(vorlin::vorlinIcon(QString::fromLatin1(name), first, c));
        b->setIconSize(QSize(22, 22));
        vorlin::setVariant(b, vorlin::variant::icon);
        railLayout->addWidget(b, 0, Qt::AlignHCenter);
        // Cleared after the first pass, so only "home" gets the accent.
        first = false;
    }
    // The stretch pushes the mail button to the bottom of the rail.
    railLayout->addStretch();
    auto* mail = new QToolButton;
    mail->setIcon(vorlin::vorlinIcon(QStringLiteral("mail")));
    mail->setIconSize(QSize(22, 22));
    vorlin::setVariant(mail, vorlin::variant::icon);
    railLayout->addWidget(mail, 0, Qt::AlignHCenter);
    root->addWidget(rail);
    auto* divider = new QFrame;
    vorlin::setVariant(divider, vorlin::variant::divider);
    divider->setFixedWidth(1);
    root->addWidget(divider);

    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    // Stretch factor 1 gives the content area all extra width, as the rail and divider have fixed
    // widths.
    root->addWidget(content, 1);

    // Column 1: header, text styles.
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(new vorlin::VorlinLogo(26, false));
    header->addSpacing(8);
    header->addWidget(label(QStringLiteral("Vorlin"), TextRole::TitleMedium));
    header->addStretch();
    left->addLayout(header);
    auto* date = new QLabel(QStringLiteral("MONDAY · DEC 15"));
    date->setFont(vorlin::fonts::font(vorlin::fonts::mono(), 11, 500, 0.55));
    // name(QColor::HexArgb) writes "#AARRGGBB", which keeps the token's alpha in the style sheet.
    date->setStyleSheet(QStringLiteral("color: %1;").arg(vorlin::tokens().faint().name(QColor::HexArgb)));
    left->addWidget(date);
    auto* greeting = new QLabel(QStringLiteral("Good afternoon."));
    // The greeting takes both its font and its colour from the editorial style looked up for that
    // label.
    const auto editorial = vorlin::AppTheme::editorial(greeting);
    greeting->setFont(editorial.font());
    greeting->setStyleSheet(QStringLiteral("color: %1;").arg(editorial.color.name(QColor::HexArgb)));
    left->addWidget(greeting);
    // One label per text role, each showing its own role's name, so every role appears once on the
    // page.
    const std::pair<const char*, TextRole> roles[] = {
        {"Display large", TextRole::DisplayLarge},
        {"Display small", TextRole::DisplaySmall},
        {"Headline large", TextRole::HeadlineLarge},
        {"Headline small", TextRole::HeadlineSmall},
        {"Title large", TextRole::TitleLarge},
        {"Title medium", TextRole::TitleMedium},
        {"Body large", TextRole::BodyLarge},
        {"Body medium: secondary text", TextRole::BodyMedium},
        {"Body small: muted text", TextRole::BodySmall},
        {"Label large", TextRole::LabelLarge},
        {"Label medium", TextRole::LabelMedium},
        {"LABEL SMALL", TextRole::LabelSmall},
    };
    for (const auto& [text, role] : roles)
        left->addWidget(label(QString::fromUtf8(text), role));
    auto* mono = new QLabel(QStringLiteral("Menlo: 0123456789 Resume.md"));
    // A monospace sample in a font chosen by name.
    mono->setFont(vorlin::fonts::font(QStringLiteral("Menlo"), 13));
    left->addWidget(mono);
    left->addStretch();
    // The left column spans two grid rows, while the middle and right columns sit in row 0 only.
    grid->addLayout(left, 0, 0, 2, 1);

    // Column 2: buttons, chips, inputs.
    auto* mid = new QVBoxLayout;
    mid->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Filled"), nullptr));
    buttons->addWidget(button(QStringLiteral("Elevated"), vorlin::variant::elevated));
    buttons->addWidget(button(QStringLiteral("Outlined"), vorlin::variant::outlined));
    buttons->addWidget(button(QStringLiteral("Text"), vorlin::variant::text));
    buttons->addStretch();
    mid->addLayout(buttons);
    // The same four variants again, all disabled, so both states render side by side.
    auto* disabled = new QHBoxLayout;
    disabled->addWidget(button(QStringLiteral("Filled"), nullptr, false));
    disabled->addWidget(button(QStringLiteral("Elevated"), vorlin::variant::elevated, false));
    disabled->addWidget(button(QStringLiteral("Outlined"), vorlin::variant::outlined, false));
    disabled->addWidget(button(QStringLiteral("Text"), vorlin::variant::text, false));
    disabled->addStretch();
    mid->addLayout(disabled);
    auto* chips = new QHBoxLayout;
    for (const char* text : {"Applied", "Interviewing", "Offer"}) {
        auto* chip = button(QString::fromLatin1(text), vorlin::variant::chip);
        chip->setCheckable(true);
        // qstrcmp returns 0 on equal strings, so only "Interviewing" starts checked.
        chip->setChecked(qstrcmp(text, "Interviewing") == 0);
        chips->addWidget(chip);
    }
    chips->addStretch();
    mid->addLayout(chips);
    auto* email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("you@example.com"));
    mid->addWidget(label(QStringLiteral("Email"), TextRole::BodyMedium));
    mid->addWidget(email);
    auto* focused = new QLineEdit(QStringLiteral("Focused field"));
    // The object name lets the test find this field and give it focus before the grab.
    focused->setObjectName(QStringLiteral("focused"));
    mid->addWidget(focused);
    auto* error = new QLineEdit(QStringLiteral("not-an-email"));
    // setInputError puts this field in its error state, next to the normal and disabled ones.
    vorlin::setInputError(error, true);
    mid->addWidget(error);
    auto* errorText = new QLabel(QStringLiteral("Enter a valid email"));
    // The error line takes its font from the input error style and its colour from the danger
    // token.
    errorText->setFont(vorlin::AppTheme::lightTheme().input.error.font());
    errorText->setStyleSheet(
        QStringLiteral("color: %1;").arg(vorlin::tokens().danger().name(QColor::HexArgb)));
    mid->addWidget(errorText);
    auto* off = new QLineEdit(QStringLiteral("Disabled"));
    off->setEnabled(false);
    mid->addWidget(off);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Researching"), QStringLiteral("Applied")});
    mid->addWidget(combo);
    auto* spin = new QSpinBox;
    spin->setValue(3);
    mid->addWidget(spin);
    auto* toggles = new QHBoxLayout;
    auto* check = new QCheckBox(QStringLiteral("Remember me"));
    check->setChecked(true);
    toggles->addWidget(check);
    toggles->addWidget(new QCheckBox(QStringLiteral("Unchecked")));
    auto* radio = new QRadioButton(QStringLiteral("Remote"));
    radio->setChecked(true);
    toggles->addWidget(radio);
    toggles->addWidget(new QRadioButton(QStringLiteral("On site")));
    toggles->addStretch();
    mid->addLayout(toggles);
    auto* progress = new QProgressBar;
    progress->setValue(40);
    // A 4 px bar at 40%, so both the filled and the empty part show.
    progress->setFixedHeight(4);
    mid->addWidget(progress);
    mid->addStretch();
    grid->addLayout(mid, 0, 1);

    // Column 3: card, dialog, snack bar, tabs, list.
    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    auto* card = new QFrame;
    // Card, dialog and snack bar are plain frames given a variant and filled with labels and
    // buttons.
    vorlin::setVariant(card, vorlin::variant::card);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->addWidget(label(QStringLiteral("Acme Corp"), TextRole::TitleMedium));
    cardLayout->addWidget(label(QStringLiteral("Senior Engineer · Remote"), TextRole::BodyMedium));
    cardLayout->addWidget(label(QStringLiteral("Updated 2 days ago"), TextRole::BodySmall));
    right->addWidget(card);
    auto* dialog = new QFrame;
    vorlin::setVariant(dialog, vorlin::variant::dialog);
    auto* dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(24, 20, 24, 16);
    dialogLayout->addWidget(label(QStringLiteral("Delete company?"), TextRole::TitleLarge));
    dialogLayout->addWidget(label(QStringLiteral("This cannot be undone."), TextRole::BodyMedium));
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(button(QStringLiteral("Cancel"), vorlin::variant::text));
    actions->addWidget(button(QStringLiteral("Delete"), nullptr));
    dialogLayout->addLayout(actions);
    right->addWidget(dialog);
    auto* snack = new QFrame;
    vorlin::setVariant(snack, vorlin::variant::snackBar);
    auto* snackLayout = new QHBoxLayout(snack);
    snackLayout->setContentsMargins(16, 4, 8, 4);
    snackLayout->addWidget(new QLabel(QStringLiteral("Company saved")), 1);
    snackLayout->addWidget(new QPushButton(QStringLiteral("UNDO")));
    right->addWidget(snack);
    auto* tabs = new QTabWidget;
    for (const char* t : {"Overview", "Activity", "Notes"}) {
        auto* list = new QListWidget;
        list->addItems({QStringLiteral("Follow up with recruiter"), QStringLiteral("Send thank-you note"),
                        QStringLiteral("Prepare system design")});
        // Row 1 is selected in each list so the selection colour shows.
        list->setCurrentRow(1);
        tabs->addTab(list, QString::fromLatin1(t));
    }
    tabs->setFixedHeight(170);
    right->addWidget(tabs);
    auto* calendar = new QCalendarWidget;
    // A fixed selected date keeps the calendar's picture the same from run to run.
    calendar->setSelectedDate(QDate(2025, 12, 15));
    calendar->setFixedHeight(240);
    right->addWidget(calendar);
    auto* big = new QHBoxLayout;
    // Tile and plain logos side by side at 72 px.
    big->addWidget(new vorlin::VorlinLogo(72, true));
    big->addWidget(new vorlin::VorlinLogo(72, false));
    big->addStretch();
    right->addLayout(big);
    right->addStretch();
    grid->addLayout(right, 0, 2);
    return page;
}

} // namespace

// A message handler installed for the whole test case collects warnings while each theme's page is
// built, shown and grabbed.
class TestThemeGallery : public QObject {
    Q_OBJECT

private slots:
    // Installed once for all rows, saving the handler it replaces.
    void initTestCase() { g_previous = qInstallMessageHandler(recordMessage); }
    // Puts the earlier handler back when the rows are done.
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // One row per theme.
    void rendersWithoutWarnings_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rendersWithoutWarnings() {
        QFETCH(bool, dark);
        // Warnings from the previous row must not fail this one.
        g_warnings.clear();
        const VorlinColors& palette = dark ? VorlinColors::dark() : VorlinColors::light();
        // Applied before the page is built, so its widgets are created under this palette.
        vorlin::applyTheme(*qApp, palette);
        // unique_ptr owns the parentless page and deletes it at the end of the row.
        std::unique_ptr<QWidget> page(buildPage());
        page->resize(1180, 860);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Activating the window lets the named field take keyboard focus and show its focus look.
        page->activateWindow();
        if (auto* focused = page->findChild<QLineEdit*>(QStringLiteral("focused")))
            focused->setFocus();
        // Pending focus and style events are handled before the grab, so the picture shows them.
        QCoreApplication::processEvents();
        const QImage shot = page->grab().toImage();
        QVERIFY(!shot.isNull());
        // Two pixels in from the bottom-right corner lies in the grid's 24 px margin, where only
        // the page background shows; it must equal the palette's canvas.
        QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2), palette.canvas());
        // Any recorded warning fails the row, with all of them listed in the message.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        // Pictures are kept only when the variable is set; mkpath also creates missing parent
        // folders.
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // One file per theme, named after it; a failed save fails the row.
            QVERIFY(shot.save(QDir(dir).filePath(dark ? QStringLiteral("theme-dark.png")
                                                      : QStringLiteral("theme-light.png"))));
        }
    }
};

// QTEST_MAIN creates the application and runs the slots; the .moc include is needed for the
// Q_OBJECT class declared here.
QTEST_MAIN(TestThemeGallery)

#include "test_theme_gallery.moc"
