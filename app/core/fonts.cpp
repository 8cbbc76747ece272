#include "core/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResource>
#include <QSet>
#include <QStringList>

namespace vorlin::fonts {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "vorlin.fonts")

// The files of a family share a name prefix.
struct Family {
    const char16_t* name;
    const char16_t* filePrefix;
    bool loaded = false;
};

Family families[] = {
    {u"Geist", u"Geist-"},
    {u"GeistMono", u"GeistMono-"},
    {u"Newsreader", u"newsreader-"},
    {u"Noto Sans", u"NotoSans-"},
};

QSet<QString>& embeddedFamilies() {
    static QSet<QString> registered;
    return registered;
}

const QStringList& fontFiles() {
    static const QStringList files =
        QDir(QStringLiteral(":/vorlin/fonts")).entryList(QDir::Files, QDir::Name);
    return files;
}

void registerFiles(const Family& family) {
    const QString prefix = QString::fromUtf16(family.filePrefix);
    for (const QString& file : fontFiles()) {
        if (!file.startsWith(prefix))
            continue;
        const QString path = QStringLiteral(":/vorlin/fonts/") + file;
        const QResource resource(path);
        // An uncompressed file is read in place, from the program's own mapped data.
        const int id = resource.compressionAlgorithm() == QResource::NoCompression
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                           : QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcFonts) << "cannot load font" << file;
            continue;
        }
        for (const QString& name : QFontDatabase::applicationFontFamilies(id))
            embeddedFamilies().insert(name);
    }
    // The mono files name their family "Geist Mono"; the code asks for "GeistMono".
    const QString name = QString::fromUtf16(family.name);
    if (name == QLatin1String("GeistMono") && !embeddedFamilies().contains(name) &&
        embeddedFamilies().contains(QStringLiteral("Geist Mono"))) {
        QFont::insertSubstitution(name, QStringLiteral("Geist Mono"));
        embeddedFamilies().insert(name);
    }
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

QString sans() {
    static const QString name = QStringLiteral("Geist");
    loadFamily(name);
    return name;
}

QString mono() {
    static const QString name = QStringLiteral("GeistMono");
    loadFamily(name);
    return name;
}

QString serif() {
    static const QString name = QStringLiteral("Newsreader");
    loadFamily(name);
    return name;
}

void load() {
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    loadFamily(sans());
    insertMacSubstitutions();
}

void loadFamily(const QString& name) {
    // Font files can be registered only once the application object is there.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    for (Family& family : families) {
        if (family.loaded || name != QStringView(family.name))
            continue;
        family.loaded = true;
        registerFiles(family);
    }
}

bool isEmbedded(const QString& family) {
    loadFamily(family);
    return embeddedFamilies().contains(family);
}

QFont font(const QString& family, int pixelSize, int weight, qreal letterSpacing, bool italic) {
    loadFamily(family);
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (family == QLatin1String("GeistMono"))
        f.setStyleHint(QFont::Monospace);
    else if (family == QLatin1String("Newsreader"))
        f.setStyleHint(QFont::Serif);
    return f;
}

} // namespace vorlin::fonts
