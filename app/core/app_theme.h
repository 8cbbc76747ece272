#pragma once

#include "core/vorlin_colors.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace vorlin {

enum class Brightness { Light, Dark };

struct TextStyle {
    QString family;
    int size = 14; // logical pixels
    int weight = 400;
    qreal letterSpacing = 0; // logical pixels
    qreal height = 1.0;      // line height as a factor of the size
    bool italic = false;
    QColor color;

    QFont font() const;
    qreal lineHeight() const { return size * height; }
};

enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    const TextStyle& style(TextRole role) const;
};

// The colour-scheme roles, each one of the tokens.
struct ColorScheme {
    Brightness brightness = Brightness::Dark;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor tertiary, onTertiary;
    QColor tertiaryContainer, onTertiaryContainer;
    QColor error, onError;
    QColor primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor errorContainer, onErrorContainer;
    QColor surface, onSurface;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;
};

struct InputDecorationTheme {
    int radius = 5;
    QColor border;         // enabled
    QColor focusedBorder;  // 2 px
    QColor errorBorder;    // 1 px; 2 px when focused
    QColor disabledBorder; // 1 px
    int borderWidth = 1;
    int focusedBorderWidth = 2;
    bool filled = true;
    QColor fill;
    QMargins contentPadding{16, 12, 16, 12};
    bool dense = false;
    TextStyle label, floatingLabel, hint, helper, error;
    QColor iconColor; // prefix and suffix icons
};

struct AppBarTheme {
    QColor background, foreground;
    QColor iconColor, actionsIconColor;
    int iconSize = 22;
    bool centerTitle = false;
    TextStyle title;
};

struct CardTheme {
    QColor background, border;
    int radius = 10;
};

struct ChipTheme {
    QColor background, selectedBackground, border;
    int radius = 5;
    QMargins padding{12, 4, 12, 4};
    TextStyle label;
};

struct NavigationBarTheme {
    int height = 64;
    QColor background, indicator, selectedIcon, unselectedIcon;
    int iconSize = 22;
    TextStyle label;
};

struct NavigationRailTheme {
    QColor background, indicator, selectedIcon, unselectedIcon;
    TextStyle selectedLabel, unselectedLabel;
};

struct FloatingActionButtonTheme {
    QColor background, foreground;
    int radius = 10;
};

struct DialogTheme {
    QColor background, border;
    int radius = 10;
    TextStyle title, content;
};

struct BottomSheetTheme {
    QColor background, border;
    int topRadius = 14;
};

struct SnackBarTheme {
    bool floating = true;
    QColor background, border, actionText;
    int radius = 7;
    TextStyle content;
};

struct ListTileTheme {
    int radius = 7;
    QColor iconColor, textColor, hover, pressed, selected;
    TextStyle title, subtitle;
    QMargins contentPadding{16, 4, 16, 4};
};

struct SwitchTheme {
    QColor thumbOn, thumbOff, trackOn, trackOff, outlineOn, outlineOff;
};

struct TabBarTheme {
    QColor indicator, divider, selectedLabel, unselectedLabel;
    TextStyle label;
};

struct ProgressTheme {
    QColor color, track;
};

struct TooltipTheme {
    QColor background, border;
    int radius = 5;
    TextStyle text;
};

// A complete theme built from one palette.
struct ThemeData {
    Brightness brightness = Brightness::Dark;
    VorlinColors tokens = VorlinColors::dark();
    QString fontFamily;
    ColorScheme colorScheme;
    TextTheme textTheme;

    QColor scaffoldBackground, canvasColor, dividerColor;
    int dividerThickness = 1;
    int dividerSpace = 1;

    AppBarTheme appBar;
    CardTheme card;
    ChipTheme chip;
    InputDecorationTheme input;
    NavigationBarTheme navigationBar;
    NavigationRailTheme navigationRail;
    FloatingActionButtonTheme floatingActionButton;
    DialogTheme dialog;
    BottomSheetTheme bottomSheet;
    SnackBarTheme snackBar;
    ListTileTheme listTile;
    SwitchTheme switchTheme;
    TabBarTheme tabBar;
    ProgressTheme progress;
    TooltipTheme tooltip;

    QPalette palette;
    QString styleSheet;
};

class AppTheme {
public:
    AppTheme() = delete;

    static ThemeData lightTheme();
    static ThemeData darkTheme();
    static ThemeData build(Brightness brightness, const VorlinColors& palette);

    // The serif display style of the dashboard's greeting, in the ink of the palette at `context`.
    static TextStyle editorial(const QWidget* context);

    static ColorScheme colorScheme(Brightness brightness, const VorlinColors& palette);
    static TextTheme textTheme(const VorlinColors& palette);
    static InputDecorationTheme inputTheme(const VorlinColors& palette, const TextTheme& text);
    static SnackBarTheme snackBarTheme(const VorlinColors& palette);
    static QPalette palette(const VorlinColors& palette);
    static QString styleSheet(const VorlinColors& palette);
};

// Brightness a palette is meant for: dark when its canvas is dark.
Brightness brightnessOf(const VorlinColors& palette);

// Applies `palette` to the whole application: style, palette, style sheet, font, and the tokens read
// through tokens().
void applyTheme(QApplication& app, const VorlinColors& palette);

// Keeps the style sheet off the application until the matching releaseStyleSheet(); the last release
// sets the sheet of the last applyTheme. A first page drawn by its own widgets and the base style is painted
// without matching the sheet against each of its widgets first.
void holdStyleSheet();
void releaseStyleSheet();

// The palette the platform gave the application before the first applyTheme.
QPalette platformPalette();

// Variants of stock widgets that the style sheet styles apart; set with setVariant.
namespace variant {
inline constexpr const char* property = "variant";
inline constexpr const char* elevated = "elevated"; // QPushButton; a plain one looks filled
inline constexpr const char* filled = "filled";
inline constexpr const char* outlined = "outlined";
inline constexpr const char* text = "text";
inline constexpr const char* dangerText = "dangerText"; // QPushButton: a text button in the danger colour
inline constexpr const char* tonal = "tonal";           // QPushButton: filled in the accent's tint, ink text
inline constexpr const char* icon = "icon";             // QToolButton / QPushButton
inline constexpr const char* fab = "fab";               // QPushButton / QToolButton
inline constexpr const char* fabSmall = "fabSmall";     // QPushButton / QToolButton, 40 by 40, icon only
inline constexpr const char* chip = "chip";             // QPushButton (checkable) / QLabel
inline constexpr const char* card = "card";             // QFrame
inline constexpr const char* dialog = "dialog";         // QFrame
inline constexpr const char* sheet = "sheet";           // QFrame
inline constexpr const char* snackBar = "snackBar";     // QFrame, with a QLabel and an optional action button
inline constexpr const char* appBar = "appBar";         // QFrame
inline constexpr const char* navigation = "navigation"; // QFrame of a rail or bar
inline constexpr const char* divider = "divider";       // QFrame
inline constexpr const char* listRow = "listRow";       // QFrame or button row
} // namespace variant

// Sets a widget's variant and re-polishes it.
void setVariant(QWidget* widget, const char* name);

// Marks an input as holding an error (danger border).
void setInputError(QWidget* input, bool error);

// Gives a label the font and colour of a text style; the colour follows the theme.
void setTextRole(QWidget* widget, TextRole role);

} // namespace vorlin
