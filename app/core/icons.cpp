/*
 * Turns the embedded Material SVGs into tinted icons in two ways: as QIcon objects whose engine
 * renders on demand, and as recoloured SVG files on disk for style sheets. A process-wide hash
 * keeps one parsed renderer per resource path, misses included as null, so each path is parsed at
 * most once; every engine made for that path shares the renderer through a shared_ptr. Painting
 * goes through the engine's pixmap, which renders the SVG, floods it with the colour and keeps the
 * result in QPixmapCache. tintedIconFile does not use the renderers: it rewrites the SVG text and
 * remembers each file it returns for the rest of the run.
 */
#include "core/icons.h"

#include "core/vorlin_colors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <memory>

namespace vorlin {

namespace {

// For "business", outlined, this gives ":/vorlin/icons/outlined/business.svg".
QString resourcePath(const QString& name, bool filled) {
    return QStringLiteral(":/vorlin/icons/%1/%2.svg")
        .arg(filled ? QStringLiteral("filled") : QStringLiteral("outlined"), name);
}

// Holds the shared renderer, the "filled/name" key and the tint; an invalid tint is resolved to
// the palette's ink on every pixmap call, so a palette change shows on the next paint.
class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(std::shared_ptr<QSvgRenderer> renderer, QString key, QColor color)
        : m_renderer(std::move(renderer))
        , m_key(std::move(key))
        , m_color(color) {}

    // The copy shares the renderer instead of parsing the SVG again.
    QIconEngine* clone() const override { return new TintedSvgEngine(m_renderer, m_key, m_color); }
    QString key() const override { return QStringLiteral("vorlin-svg"); }
    bool isNull() override { return !m_renderer || !m_renderer->isValid(); }
    // An SVG scales to any size, so the requested size is always reported back unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QString iconName() override { return m_key; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // On a 2x screen a 24x24 rect asks for a 48x48 pixmap, which is then tagged with ratio 2
        // so drawPixmap maps it back onto 24x24 logical pixels.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty() || isNull())
            return QPixmap();
        QColor color = m_color.isValid() ? m_color : tokens().ink();
        // An opaque colour (alpha 1.0) becomes alpha 0.38; the mode matters only through this
        // colour, so it reaches the cache key that way.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38);
        // Keyed by the resolved colour as eight hex ARGB digits and the pixel size, so each
        // colour, size and disabled state gets its own cache entry.
        const QString cacheKey = QStringLiteral("vorlin-icon:%1:%2:%3x%4")
                                     .arg(m_key)
                                     .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                                     .arg(size.width())
                                     .arg(size.height());
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            m_renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
            // SourceIn keeps the rendered alpha and replaces every colour the SVG drew with the
            // tint; the block ends the painter before the image is converted.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        cached = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(cacheKey, cached);
        return cached;
    }

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
    QString m_key;
    QColor m_color;
};

// Rejecting '/' keeps a name from reaching another folder in the resource path or in a file name
// on disk.
bool isIconName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

std::shared_ptr<QSvgRenderer> renderer(const QString& name, bool filled) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const QString path = resourcePath(name, filled);
    auto it = renderers.find(path);
    if (it != renderers.end())
        return *it;
    std::shared_ptr<QSvgRenderer> r;
    // Only a valid name whose resource exists is parsed; a missing or unreadable SVG is stored as
    // null too, so it is not tried again.
    if (isIconName(name) && QFile::exists(path)) {
        r = std::make_shared<QSvgRenderer>(path);
        if (!r->isValid())
            r.reset();
    }
    renderers.insert(path, r);
    return r;
}

// Tinted files live in the user's cache, so later starts reuse them and no run leaves a folder behind.
const QString& tintedFolder() {
    // Computed once; empty when there is no writable cache location or the folder cannot be made,
    // and then every tintedIconFile call returns empty.
    static const QString folder = [] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return QString();
        const QString path = QDir(base).filePath(QStringLiteral("vorlin/icons"));
        return QDir().mkpath(path) ? path : QString();
    }();
    return folder;
}

} // namespace

QString tintedIconFile(const QString& name, const QColor& color, bool filled) {
    static QHash<QString, QString> files;
    if (!isIconName(name))
        return {};
    // An opaque #112233 on the outlined "business" gives "outlined-business-ff112233"; failures
    // are not stored, so a later call tries again.
    const QString key = QStringLiteral("%1-%2-%3")
                            .arg(filled ? QStringLiteral("filled") : QStringLiteral("outlined"), name)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    if (auto it = files.constFind(key); it != files.constEnd())
        return *it;
    const QString& folder = tintedFolder();
    if (folder.isEmpty())
        return {};
    QFile source(resourcePath(name, filled));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = source.readAll();
    // The icon's data is part of the name, so a file written from another version of it is never reused.
    const QByteArray hash = QCryptographicHash::hash(svg, QCryptographicHash::Sha1).toHex().left(16);
    const QString path =
        QDir(folder).filePath(key + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".svg"));
    // An existing file is used as it stands, without being reread.
    if (!QFileInfo::exists(path)) {
        const int root = svg.indexOf("<svg");
        if (root < 0)
            return {};
        const QByteArray fill = QStringLiteral("<svg fill=\"%1\" fill-opacity=\"%2\"")
                                    .arg(color.name(QColor::HexRgb))
                                    .arg(color.alphaF(), 0, 'f', 3)
                                    .toUtf8();
        // Replacing the four bytes "<svg" puts the attributes on the root element, for example
        // `<svg fill="#112233" fill-opacity="0.500"` for that colour at half alpha; shapes that
        // set no fill of their own inherit them.
        svg.replace(root, 4, fill);
        // Written whole under a temporary name and renamed, so another run never reads half a file.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(svg) != svg.size() || !out.commit())
            return {};
    }
    files.insert(key, path);
    return path;
}

// Asking also parses and caches the renderer.
bool hasVorlinIcon(const QString& name, bool filled) {
    return renderer(name, filled) != nullptr;
}

// The colour goes to the engine unchanged, so an invalid one means the ink at paint time.
QIcon vorlinIcon(const QString& name, bool filled, const QColor& color) {
    auto r = renderer(name, filled);
    if (!r)
        return QIcon();
    const QString key =
        QStringLiteral("%1/%2").arg(filled ? QStringLiteral("filled") : QStringLiteral("outlined"), name);
    return QIcon(new TintedSvgEngine(std::move(r), key, color));
}

} // namespace vorlin
