#include "core/fonts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResource>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace vorlin::fonts {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "vorlin.fonts")

// The files of a family share a name prefix. The screens' families come from a font folder when they
// can (see addFontFolder); Noto Sans, for the PDF only, is registered when it is first asked for.
struct Family {
    const char16_t* name;
    const char16_t* filePrefix;
    const char16_t* shownName;
    bool inFolder;
    bool loaded = false;
};

Family families[] = {
    {u"Geist", u"Geist-", u"Geist", true},
    {u"GeistMono", u"GeistMono-", u"Geist Mono", true},
    {u"Newsreader", u"newsreader-", u"Newsreader", true},
    {u"Noto Sans", u"NotoSans-", u"Noto Sans", false},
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

// The mono files name their family "Geist Mono"; the code asks for "GeistMono".
void nameMonoFamily() {
    const QString name = QStringLiteral("GeistMono");
    if (embeddedFamilies().contains(name) || !embeddedFamilies().contains(QStringLiteral("Geist Mono")))
        return;
    QFont::insertSubstitution(name, QStringLiteral("Geist Mono"));
    embeddedFamilies().insert(name);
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
    if (QStringView(family.name) == QLatin1String("GeistMono"))
        nameMonoFamily();
}

bool inFolder(const QString& file) {
    for (const Family& family : families)
        if (family.inFolder && file.startsWith(QStringView(family.filePrefix)))
            return true;
    return false;
}

// The screens' font files, written once into a folder of the cache named after their names, sizes and
// dates; empty when it cannot be written.
QString fontFolder() {
    QStringList files;
    QCryptographicHash version(QCryptographicHash::Sha1);
    for (const QString& file : fontFiles()) {
        if (!inFolder(file))
            continue;
        const QResource resource(QStringLiteral(":/vorlin/fonts/") + file);
        files << file;
        version.addData(file.toUtf8());
        version.addData(QByteArray::number(resource.size()));
        version.addData(QByteArray::number(resource.lastModified().toMSecsSinceEpoch()));
    }
    if (files.isEmpty())
        return {};
    const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                             .filePath(QStringLiteral("vorlin/fonts"));
    const QString folder = root + u'/' + QString::fromLatin1(version.result().toHex().left(16));
    if (QFileInfo::exists(folder))
        return folder;
    // Written beside it and renamed into place, so that a start never sees half of it.
    const QString part = folder + QStringLiteral(".part-") + QString::number(getpid());
    if (!QDir().mkpath(part))
        return {};
    for (const QString& file : std::as_const(files)) {
        QFile source(QStringLiteral(":/vorlin/fonts/") + file);
        QFile target(part + u'/' + file);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
            target.write(source.readAll()) != source.size() || !target.flush()) {
            QDir(part).removeRecursively();
            return {};
        }
    }
    if (!QDir().rename(part, folder)) {
        QDir(part).removeRecursively();
        if (!QFileInfo::exists(folder))
            return {};
    }
    // The files of earlier versions go.
    for (const QString& old : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (root + u'/' + old != folder && !old.contains(QLatin1String(".part-")))
            QDir(root + u'/' + old).removeRecursively();
    return folder;
}

// The folder joins fontconfig's fonts, which keeps what it read of the files in its own cache: a start
// does not read each file again as registering them one by one does. It must be in before Qt lists the
// fonts; when Qt listed them first, the files are registered instead.
bool addFontFolder() {
    const QString folder = fontFolder();
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    if (!FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(path.constData())))
        return false;
    for (const Family& family : families)
        if (family.inFolder && !QFontDatabase::hasFamily(QString::fromUtf16(family.shownName)))
            return false;
    for (Family& family : families) {
        if (!family.inFolder)
            continue;
        family.loaded = true;
        embeddedFamilies().insert(QString::fromUtf16(family.shownName));
    }
    nameMonoFamily();
    return true;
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
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !addFontFolder())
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
