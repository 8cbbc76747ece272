#include "core/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

namespace vorlin::fonts {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "vorlin.fonts")

QSet<QString>& embeddedFamilies() {
    static QSet<QString> families;
    return families;
}

void insertMacSubstitutions() {
    const QStringList monospace{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                QStringLiteral("Noto Sans Mono"), QStringLiteral("Monospace")};
    const QStringList sansSerif{QStringLiteral("Cantarell"), QStringLiteral("Noto Sans"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Sans Serif")};
    for (const char* name : {"Menlo", "Monaco", "SF Mono"})
        QFont::insertSubstitutions(QString::fromLatin1(name), monospace);
    for (const char* name : {"SF Pro", "SF Pro Text", "SF Pro Display", "Helvetica Neue"})
        QFont::insertSubstitutions(QString::fromLatin1(name), sansSerif);
}

} // namespace

void load() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    const QDir dir(QStringLiteral(":/vorlin/fonts"));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
            qCWarning(lcFonts) << "cannot load font" << file;
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            embeddedFamilies().insert(family);
    }
    // The mono files name their family "Geist Mono"; the code asks for "GeistMono".
    if (!embeddedFamilies().contains(mono()) && embeddedFamilies().contains(QStringLiteral("Geist Mono"))) {
        QFont::insertSubstitution(mono(), QStringLiteral("Geist Mono"));
        embeddedFamilies().insert(mono());
    }
    insertMacSubstitutions();
}

bool isEmbedded(const QString& family) {
    return embeddedFamilies().contains(family);
}

QFont font(const QString& family, int pixelSize, int weight, qreal letterSpacing, bool italic) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (family == mono())
        f.setStyleHint(QFont::Monospace);
    else if (family == serif())
        f.setStyleHint(QFont::Serif);
    return f;
}

} // namespace vorlin::fonts
