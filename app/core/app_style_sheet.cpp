/*
 * Builds the application's Qt style sheet text from one colour palette. AppTheme::styleSheet first
 * computes the text theme and a few shared colour strings. It then appends selector rules in order
 * through a local lambda, grouped by kind: buttons and their variants, focus rings, chips, inputs
 * and their arrows, calendars, surfaces, list rows and views, tabs, menus, progress bars and
 * finally one rule per text role. Widgets opt in through dynamic properties such as variant, tone,
 * fill, muted, tall, error and textRole, which the selectors match. Opaque hover and pressed
 * shades come from compositing a translucent colour over a solid one with theme::over.
 */
#include "core/app_theme.h"

#include "core/icons.h"
#include "core/theme_helpers.h"

namespace vorlin {

namespace {

using theme::over;
using theme::roleName;

// Returns a copy whose alpha is replaced, not multiplied, so a colour that is already translucent
// ends up with exactly the given opacity, e.g. 0.38 for disabled text.
QColor withAlpha(const QColor& color, qreal opacity) {
    QColor c = color;
    c.setAlphaF(opacity);
    return c;
}

// Writes the colour as #AARRGGBB so its alpha reaches the sheet. Opaque white, for example,
// becomes #ffffffff.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The text-role loop at the end makes one *[textRole=...] rule for each entry, so a role left out
// of this list gets no rule in the sheet.
constexpr TextRole allRoles[] = {
    TextRole::DisplayLarge,   TextRole::DisplayMedium, TextRole::DisplaySmall, TextRole::HeadlineLarge,
    TextRole::HeadlineMedium, TextRole::HeadlineSmall, TextRole::TitleLarge,   TextRole::TitleMedium,
    TextRole::TitleSmall,     TextRole::BodyLarge,     TextRole::BodyMedium,   TextRole::BodySmall,
    TextRole::LabelLarge,     TextRole::LabelMedium,   TextRole::LabelSmall,
};

// Writes family, size and weight as CSS declarations, and adds letter-spacing only when it is
// non-zero and italic only when it is set. Line height is not written. Example: size 12, weight
// 500 and spacing 0.12 give font-size: 12px; font-weight: 500; letter-spacing: 0.12px;.
QString fontCss(const TextStyle& s) {
    QString out = QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
                      .arg(s.family)
                      .arg(s.size)
                      .arg(s.weight);
    if (s.letterSpacing != 0)
        out += QStringLiteral(" letter-spacing: %1px;").arg(s.letterSpacing);
    if (s.italic)
        out += QStringLiteral(" font-style: italic;");
    return out;
}

} // namespace

// Rules with equal specificity override earlier ones, so each :hover, :pressed, :disabled and
// :focus rule is appended after the base rule it refines. The resulting text is built anew on
// every call; setStyleSheetOf keeps the last one together with its palette.
QString AppTheme::styleSheet(const VorlinColors& p) {
    const TextTheme text = textTheme(p);
    const QString ink = css(p.ink());
    const QString accent = css(p.accent());
    const QString onAccent = css(p.onAccent());
    const QString line = css(p.line());
    const QString sunken = css(p.sunken());
    // Disabled colours are the ink at 38% and 12% alpha. They stay translucent and blend with
    // whatever lies beneath them.
    const QString disabledFg = css(withAlpha(p.ink(), 0.38));
    const QString disabledBg = css(withAlpha(p.ink(), 0.12));

    QString s;
    // Reserves room for the whole sheet up front, so the many appends seldom reallocate.
    s.reserve(12000);
    // Appends one rule as 'selector { body }' on its own line.
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector;
        s += QStringLiteral(" { ");
        s += body;
        s += QStringLiteral(" }\n");
    };

    // Buttons. A plain push button is the filled one.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 7px; "
                        "padding: 12px 20px; min-height: 20px; min-width: 24px;")
             .arg(accent, onAccent));
    // The filled button's hover and pressed shades put the on-accent colour at 8% and 10% over the
    // accent. The result is opaque and lightly tinted toward the text colour.
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral("QPushButton:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(disabledBg, disabledFg));

    // An elevated button also matches the plain QPushButton rule, so it keeps the filled colours
    // and changes only padding and minimum width here.
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]"),
         QStringLiteral("padding: 10px 24px; min-width: 16px;"));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.accentHover(), 0.2), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.accentDeep(), 0.3), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(sunken, css(p.disabled())));

    // Outlined padding is 1px smaller on each side than the filled 12px 20px, so the 1px border
    // leaves the outer size unchanged.
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; padding: 11px 19px;")
             .arg(sunken, ink, css(p.lineStrong())));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.sunken()))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.10), p.sunken()))));
    // A disabled outlined button drops its fill and uses the disabled background tone as its
    // border colour.
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1; border-color: %2;")
             .arg(disabledFg, disabledBg));

    // A text button clears the filled background it would otherwise inherit from the plain
    // QPushButton rule.
    rule(QStringLiteral("QPushButton[variant=\"text\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 16px; min-height: 28px; "
                        "min-width: 12px;")
             .arg(accent));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accent(), 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accent(), 0.10))));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));

    // The sign-in screens' large buttons and their muted text button.
    rule(QStringLiteral("QPushButton[tall=\"true\"]"),
         QStringLiteral("border-radius: 12px; min-height: 28px;"));
    // Attribute selectors stack. A text button with muted=true matches both this rule and the text
    // rule, and this two-attribute selector wins on specificity, so only the colour changes.
    rule(QStringLiteral("QPushButton[variant=\"text\"][muted=\"true\"]"),
         QStringLiteral("color: %1;").arg(css(p.muted())));
    // Buttons of the settings screens that remove something.
    rule(QStringLiteral("QPushButton[variant=\"text\"][tone=\"danger\"]"),
         QStringLiteral("color: %1;").arg(css(p.danger())));
    // A danger fill replaces the background and text colour of whichever variant the button has.
    // The text is white in both palettes.
    rule(QStringLiteral("QPushButton[fill=\"danger\"]"),
         QStringLiteral("background-color: %1; color: #FFFFFF;").arg(css(p.danger())));
    rule(QStringLiteral("QPushButton[fill=\"danger\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(disabledBg, disabledFg));

    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 16px; min-height: 28px; "
                        "min-width: 12px;")
             .arg(css(p.danger())));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.danger(), 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.danger(), 0.10))));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));

    // Tonal buttons have no pressed rule, so a press keeps the hover tint.
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]"),
         QStringLiteral("background-color: %1; color: %2; padding: 6px 16px; min-height: 20px;")
             .arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.accentTintStrong())));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(sunken, css(p.disabled())));

    // Every QToolButton is flat by default. The icon and fab variants below refine it.
    rule(QStringLiteral("QToolButton"),
         QStringLiteral(
             "background-color: transparent; color: %1; border: none; border-radius: 5px; padding: 4px;")
             .arg(css(p.ink2())));
    // Icon buttons are 44px circles: a 22px radius on a 44px minimum with no padding.
    rule(QStringLiteral("QToolButton[variant=\"icon\"], QPushButton[variant=\"icon\"]"),
         QStringLiteral("background-color: transparent; color: %1; border: none; border-radius: 22px; "
                        "padding: 0px; min-width: 44px; min-height: 44px;")
             .arg(css(p.ink2())));
    // The %1 sits after both selectors, so a single arg gives e.g. 'QToolButton:hover,
    // QPushButton[variant="icon"]:hover'. Plain tool buttons share these state rules too.
    const QString iconButtons = QStringLiteral("QToolButton%1, QPushButton[variant=\"icon\"]%1");
    rule(iconButtons.arg(QStringLiteral(":hover")),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.ink2(), 0.08))));
    rule(iconButtons.arg(QStringLiteral(":pressed")),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.ink2(), 0.10))));
    rule(iconButtons.arg(QStringLiteral(":disabled")),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));
    // Hides the indicator Qt draws on tool buttons that have a menu.
    rule(QStringLiteral("QToolButton::menu-indicator"), QStringLiteral("image: none; width: 0px;"));

    // FABs come in two classes, so each rule lists both selectors.
    rule(QStringLiteral("QPushButton[variant=\"fab\"], QToolButton[variant=\"fab\"]"),
         QStringLiteral(
             "background-color: %1; color: %2; border: none; border-radius: 10px; padding: 0px 16px; "
             "min-width: 24px; min-height: 56px;")
             .arg(accent, onAccent));
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:hover, QToolButton[variant=\"fab\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:pressed, QToolButton[variant=\"fab\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));

    // Small FABs are pinned to 40x40 because their minimum and maximum sizes are equal.
    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"], QToolButton[variant=\"fabSmall\"]"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 12px; padding: 0px; "
                        "min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px;")
             .arg(accent, onAccent));
    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"]:hover, QToolButton[variant=\"fabSmall\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral(
             "QPushButton[variant=\"fabSmall\"]:pressed, QToolButton[variant=\"fabSmall\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));

    // Keyboard focus: the ring around a button, in place of the base style's dotted rectangle. The border
    // takes the place of padding, so a button keeps its size.
    const QString ring = css(p.ring());
    // Worked numbers: the 2px border takes 2px off each side of the padding, so 12px 20px becomes
    // 10px 18px. The variant rules that follow cut their own padding the same way: elevated 10px
    // 24px becomes 8px 22px, text 8px 16px becomes 6px 14px, tonal 6px 16px becomes 4px 14px, and
    // list row 4px 16px becomes 2px 14px.
    rule(QStringLiteral("QPushButton:focus"),
         QStringLiteral("outline: none; border: 2px solid %1; background-clip: padding; padding: 10px 18px;")
             .arg(ring));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:focus"), QStringLiteral("padding: 8px 22px;"));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:focus, QPushButton[variant=\"dangerText\"]:focus"),
         QStringLiteral("padding: 6px 14px;"));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:focus"), QStringLiteral("padding: 4px 14px;"));
    rule(QStringLiteral("QPushButton[variant=\"listRow\"]:focus"), QStringLiteral("padding: 2px 14px;"));
    // Tool buttons pad 4px, so focus leaves 2px.
    rule(QStringLiteral("QToolButton:focus"),
         QStringLiteral("outline: none; border: 2px solid %1; padding: 2px;").arg(ring));
    // Icon buttons have no padding to give up, so their minimum shrinks instead. 44px minus 2px on
    // each side is 40px, which keeps the outer size at 44px.
    rule(QStringLiteral("QToolButton[variant=\"icon\"]:focus, QPushButton[variant=\"icon\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0px; min-width: 40px; min-height: 40px;").arg(ring));
    // The FAB keeps its size the same way: height 56 becomes 52 and horizontal padding 16 becomes
    // 14. The small FAB's fixed 40 becomes 36.
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:focus, QToolButton[variant=\"fab\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0px 14px; min-height: 52px;").arg(ring));
    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"]:focus, QToolButton[variant=\"fabSmall\"]:focus"),
         QStringLiteral("border: 2px solid %1; min-width: 36px; max-width: 36px; min-height: 36px; "
                        "max-height: 36px;")
             .arg(ring));

    // Chips.
    rule(QStringLiteral("QPushButton[variant=\"chip\"], QLabel[variant=\"chip\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                        "padding: 3px 11px; min-height: 18px; min-width: 0px; %4")
             .arg(sunken, css(text.labelMedium.color), line, fontCss(text.labelMedium)));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink2(), 0.08), p.sunken()))));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:checked"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:checked:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.accentTint()))));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2; border-color: %1;").arg(disabledBg, disabledFg));

    // The border grows from 1px to 2px, so the padding loses 1px: 3px 11px becomes 2px 10px.
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 2px 10px;").arg(ring));

    // Inputs.
    const QString inputs =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    // A suffix written after a comma list would attach only to its last selector. This lambda puts
    // the suffix on each class, so ':focus' gives 'QLineEdit:focus, QTextEdit:focus, …,
    // QComboBox:focus'.
    auto eachInput = [](const QString& state) {
        QStringList selectors;
        for (const char* cls : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox", "QComboBox"})
            selectors << QString::fromLatin1(cls) + state;
        return selectors.join(QStringLiteral(", "));
    };
    // 11px 15px of padding plus a 1px border equals the focused 10px 14px plus 2px, so the text
    // does not move when the input gains focus.
    rule(inputs, QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                                "padding: 11px 15px; selection-background-color: %4; selection-color: %2;")
                     .arg(sunken, ink, line, css(p.accentTintStrong())));
    rule(eachInput(QStringLiteral(":focus")),
         QStringLiteral("border: 2px solid %1; padding: 10px 14px;").arg(accent));
    // The error rules come after the focus rule. An unfocused input in error shows a 1px danger
    // border, and a focused one shows a 2px danger border instead of the accent.
    rule(eachInput(QStringLiteral("[error=\"true\"]")),
         QStringLiteral("border: 1px solid %1;").arg(css(p.danger())));
    rule(eachInput(QStringLiteral("[error=\"true\"]:focus")),
         QStringLiteral("border: 2px solid %1; padding: 10px 14px;").arg(css(p.danger())));
    // Disabled inputs restore the 1px border and its matching padding, even when they are also in
    // error or focused.
    rule(eachInput(QStringLiteral(":disabled")),
         QStringLiteral("border: 1px solid %1; color: %2; padding: 11px 15px;")
             .arg(css(p.lineFaint()), css(p.disabled())));
    // Arrows of combo and spin boxes: the sheet can only show image files, so tinted copies are written.
    const QColor arrow = p.muted();
    // When tintedIconFile returns an empty path, the arrow rules that would use it are left out of
    // the sheet.
    const QString down = tintedIconFile(QStringLiteral("expand_more"), arrow);
    const QString up = tintedIconFile(QStringLiteral("expand_less"), arrow);
    rule(QStringLiteral("QComboBox::drop-down"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: center right; width: 36px; border: none;"));
    if (!down.isEmpty()) {
        rule(QStringLiteral("QComboBox::down-arrow"),
             QStringLiteral("image: url(%1); width: 20px; height: 20px;").arg(down));
    }
    rule(QStringLiteral("QAbstractSpinBox::up-button"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: top right; width: 32px; border: none; "
             "margin-top: 6px;"));
    rule(QStringLiteral("QAbstractSpinBox::down-button"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: bottom right; width: 32px; border: none; "
             "margin-bottom: 6px;"));
    // The spin arrows are set only when both icon files exist, so the two buttons get their tinted
    // arrows together or not at all.
    if (!up.isEmpty() && !down.isEmpty()) {
        rule(QStringLiteral("QAbstractSpinBox::up-arrow"),
             QStringLiteral("image: url(%1); width: 16px; height: 16px;").arg(up));
        rule(QStringLiteral("QAbstractSpinBox::down-arrow"),
             QStringLiteral("image: url(%1); width: 16px; height: 16px;").arg(down));
    }
    // Calendars (date pickers): a plain header in the dialog card's colours.
    rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar"),
         QStringLiteral("background-color: %1;").arg(css(p.raised())));
    // This covers the calendar's month and year buttons in its navigation bar.
    rule(QStringLiteral("QCalendarWidget QToolButton"),
         QStringLiteral("color: %1; padding: 4px 8px;").arg(ink));
    // The days paint their own selection.
    rule(QStringLiteral("QCalendarWidget QAbstractItemView"),
         QStringLiteral("background-color: %1; selection-background-color: transparent; outline: 0px;")
             .arg(css(p.raised())));
    const QString previous = tintedIconFile(QStringLiteral("chevron_left"), p.ink2());
    const QString next = tintedIconFile(QStringLiteral("chevron_right"), p.ink2());
    // The previous-month and next-month buttons get their icons through qproperty-icon, and only
    // when both tinted files exist.
    if (!previous.isEmpty() && !next.isEmpty()) {
        rule(QStringLiteral("QCalendarWidget QToolButton#qt_calendar_prevmonth"),
             QStringLiteral("qproperty-icon: url(%1);").arg(previous));
        rule(QStringLiteral("QCalendarWidget QToolButton#qt_calendar_nextmonth"),
             QStringLiteral("qproperty-icon: url(%1);").arg(next));
    }
    // A drop-down's list opens as tall as its entries (up to the screen, see the style), without the
    // scroll arrows of the pop-up form, which take room from the last entry.
    rule(QStringLiteral("QComboBox"), QStringLiteral("combobox-popup: 0;"));
    // The open list of a combo box uses the surface colour and the light accent tint for its
    // selection.
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; outline: 0px; "
                        "selection-background-color: %4; selection-color: %2;")
             .arg(css(p.surface()), ink, line, css(p.accentTint())));
    // Read-only rich text views are not inputs.
    rule(QStringLiteral("QTextBrowser, QTextBrowser:focus, QTextBrowser:disabled"),
         QStringLiteral("background-color: transparent; border: none; padding: 0px; color: %1;").arg(ink));

    // Surfaces.
    rule(QStringLiteral("QFrame[variant=\"card\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 10px;")
             .arg(css(p.surface()), line));
    // A focused card thickens its border to 2px in the ring colour. Unlike buttons, its padding is
    // not reduced.
    rule(QStringLiteral("QFrame[variant=\"card\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(ring));
    rule(QStringLiteral("QFrame[variant=\"dialog\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 10px;")
             .arg(css(p.raised()), line));
    // Only the top corners of a sheet are rounded, so it sits flush with the bottom edge.
    rule(QStringLiteral("QFrame[variant=\"sheet\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-top-left-radius: 14px; "
                        "border-top-right-radius: 14px; border-bottom-left-radius: 0px; "
                        "border-bottom-right-radius: 0px;")
             .arg(css(p.raised()), line));
    rule(QStringLiteral("QFrame[variant=\"divider\"]"),
         QStringLiteral("background-color: %1; border: none;").arg(line));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 7px;").arg(sunken, line));
    // Labels and buttons inside a snack bar go transparent so the snack bar's own background shows
    // through them. Actions use the lighter accent.
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QLabel"),
         QStringLiteral("color: %1; background: transparent; border: none; %2")
             .arg(ink, fontCss(text.bodyMedium)));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QPushButton"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 12px; min-height: 20px;")
             .arg(css(p.accentLight())));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accentLight(), 0.08))));

    // List rows.
    rule(QStringLiteral("QFrame[variant=\"listRow\"], QPushButton[variant=\"listRow\"]"),
         QStringLiteral("background-color: transparent; color: %1; border: none; border-radius: 7px; "
                        "padding: 4px 16px; text-align: left;")
             .arg(ink));
    // A QFrame row only receives :hover once WA_Hover is set, which setVariant does for the
    // listRow variant.
    rule(QStringLiteral("QFrame[variant=\"listRow\"]:hover, QPushButton[variant=\"listRow\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.hover())));
    rule(QStringLiteral("QPushButton[variant=\"listRow\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(p.pressed())));
    // Lists and trees lie on the page; tables (a calendar's days among them) keep the palette's base and
    // highlight.
    rule(QStringLiteral("QAbstractItemView"),
         QStringLiteral("color: %1; border: none; outline: 0px;").arg(ink));
    // QAbstractItemView above gives every item view the ink colour, no border and no focus
    // outline. Only lists and trees lose their background here.
    rule(QStringLiteral("QListView, QTreeView"),
         QStringLiteral("background-color: transparent; selection-background-color: %1; selection-color: %2;")
             .arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QListView::item, QTreeView::item"),
         QStringLiteral("padding: 4px 16px; border-radius: 7px;"));
    rule(QStringLiteral("QListView::item:hover, QTreeView::item:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.hover())));
    // The selected item uses the same accent tint as the view's selection colours, so selected
    // rows look the same whichever colour Qt ends up using.
    rule(QStringLiteral("QListView::item:selected, QTreeView::item:selected"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(p.accentTint()), ink));
    rule(
        QStringLiteral("QHeaderView::section"),
        QStringLiteral("background-color: transparent; color: %1; border: none; border-bottom: 1px solid %2; "
                       "padding: 6px 16px;")
            .arg(css(p.muted()), line));

    // Tabs.
    rule(QStringLiteral("QTabWidget::pane"),
         QStringLiteral("border: none; border-top: 1px solid %1;").arg(line));
    // qproperty-drawBase: 0 turns off the tab bar's base line. The pane's top border draws the
    // divider instead.
    rule(QStringLiteral("QTabBar"), QStringLiteral("background: transparent; qproperty-drawBase: 0;"));
    // Each tab reserves a transparent 2px bottom border. Selecting a tab only colours that border,
    // so its label does not move.
    rule(QStringLiteral("QTabBar::tab"),
         QStringLiteral(
             "background: transparent; color: %1; border: none; border-bottom: 2px solid transparent; "
             "margin: 0px 12px; padding: 12px 0px 10px 0px;")
             .arg(css(p.muted())));
    rule(QStringLiteral("QTabBar::tab:selected"),
         QStringLiteral("color: %1; border-bottom: 2px solid %2;").arg(ink, accent));
    // Only unselected tabs brighten on hover; a selected tab keeps ink.
    rule(QStringLiteral("QTabBar::tab:hover:!selected"), QStringLiteral("color: %1;").arg(css(p.ink2())));

    // Menus and tooltips.
    rule(QStringLiteral("QMenu"),
         QStringLiteral(
             "background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px; padding: 4px;")
             .arg(css(p.surface()), ink, line));
    rule(QStringLiteral("QMenu::item"),
         QStringLiteral("background: transparent; padding: 8px 16px; border-radius: 5px;"));
    // A highlighted menu entry composites 8% ink over the menu's surface, so the result is opaque.
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.surface()))));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(css(p.disabled())));
    rule(QStringLiteral("QMenu::separator"),
         QStringLiteral("height: 1px; background: %1; margin: 4px 8px;").arg(line));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                        "padding: 4px 8px; %4")
             .arg(sunken, ink, line, fontCss(text.labelMedium)));

    // Progress.
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("background-color: %1; border: none; border-radius: 2px; color: transparent; "
                        "text-align: center;")
             .arg(sunken));
    // The bar's text colour is transparent, which hides the percentage text. The chunk uses the
    // same 2px radius as the track.
    rule(QStringLiteral("QProgressBar::chunk"),
         QStringLiteral("background-color: %1; border-radius: 2px;").arg(accent));

    // Text roles.
    for (TextRole role : allRoles) {
        // Example: titleLarge becomes *[textRole="titleLarge"] { color: …; font-family: "…";
        // font-size: 18px; font-weight: 600; letter-spacing: -0.18px; }. These rules are appended
        // last, after every class rule.
        const TextStyle& t = text.style(role);
        rule(QStringLiteral("*[textRole=\"%1\"]").arg(QLatin1String(roleName(role))),
             QStringLiteral("color: %1; %2").arg(css(t.color), fontCss(t)));
    }
    return s;
}

} // namespace vorlin
