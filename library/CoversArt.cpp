// The picture work of Covers: extraction on the worker thread (disk cache,
// embedded pictures, folder images) and the placeholder and rounded corners.
#include "Covers.h"

#include "App.h"
#include "TagReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <atomic>

namespace {

std::atomic<Covers::IconSource> g_iconSource{nullptr};

// Loads a picture only from a regular file: a FIFO named like an image
// would block the worker for good.
QImage loadImage(const QString& file)
{
    return QFileInfo(file).isFile() ? QImage(file) : QImage();
}

void saveAtomically(const QImage& image, const QString& file)
{
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && image.save(&out, "JPG", 88))
        out.commit();
}

// Folder images are read whole to be decoded: larger ones are no covers.
constexpr qint64 kMaxFolderImage = 64 * 1024 * 1024;

QByteArray readPicture(const QString& file)
{
    QFile in(file);
    if (!QFileInfo(file).isFile() || in.size() > kMaxFolderImage || !in.open(QIODevice::ReadOnly))
        return QByteArray();
    return in.read(kMaxFolderImage);
}

QString hexName(const QByteArray& hash, int digits)
{
    return App::subDir(QStringLiteral("covers")) + QLatin1Char('/') + QString::fromLatin1(hash.toHex().left(digits))
        + QStringLiteral(".jpg");
}

}  // namespace

void Covers::setIconSource(IconSource source)
{
    g_iconSource = source;
}

QString Covers::diskFile(const QString& path)
{
    if (const QString* file = instance()->m_files.object(path))
        return *file;
    return legacyFile(path);
}

// Earlier versions kept one file per media path, named after the path.
QString Covers::legacyFile(const QString& path)
{
    return hexName(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1), 20);
}

// A file per picture, named after its bytes: the songs of an album, which
// carry the same picture or share the folder's, share one file.
QString Covers::pictureFile(const QByteArray& picture)
{
    return hexName(QCryptographicHash::hash(picture, QCryptographicHash::Sha256), 40);
}

// A cover kept under its path's name by an earlier version is taken as it
// is; otherwise the pictures are tried in the order embeddedCover() takes
// them, then the folder's image.
Covers::Found Covers::extract(const QString& path)
{
    const QString legacy = legacyFile(path);
    const QImage kept = loadImage(legacy);
    if (!kept.isNull())
        return {kept, legacy};
    for (const QByteArray& picture : embeddedPictures(path)) {
        Found found = fromPicture(picture);
        if (!found.image.isNull())
            return found;
    }
    const QString folderFile = folderCoverFile(QFileInfo(path).absolutePath());
    return folderFile.isEmpty() ? Found() : fromPicture(readPicture(folderFile));
}

// The picture from its disk cache file, or decoded and saved there: larger
// pictures are shrunk to 512 x 512, smaller ones stay as they are.
Covers::Found Covers::fromPicture(const QByteArray& picture)
{
    if (picture.isEmpty())
        return Found();
    const QString file = pictureFile(picture);
    QImage image = loadImage(file);
    if (!image.isNull())
        return {image, file};
    image = QImage::fromData(picture);
    if (image.isNull())
        return Found();
    if (image.width() > 512 || image.height() > 512)
        image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    saveAtomically(image, file);
    return {image, file};
}

// Front covers first, each kind in the order the tags hold them.
QList<QByteArray> Covers::embeddedPictures(const QString& path)
{
    const TagReader tags(path);
    QList<QByteArray> front;
    QList<QByteArray> other;
    for (const TagReader::Picture& picture : tags.pictures())
        (picture.front ? front : other).append(picture.data);
    return front + other;
}

QImage Covers::embeddedCover(const QString& path)
{
    for (const QByteArray& picture : embeddedPictures(path)) {
        const QImage image = QImage::fromData(picture);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QImage Covers::folderCover(const QString& dir)
{
    const QString file = folderCoverFile(dir);
    return file.isEmpty() ? QImage() : loadImage(file);
}

QString Covers::folderCoverFile(const QString& dir)
{
    const QDir folder(dir);
    const QStringList files = folder.entryList(
        {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
         QStringLiteral("*.webp"), QStringLiteral("*.bmp")},
        QDir::Files, QDir::Unsorted);
    static const char* const names[] = {"cover", "folder", "front", "albumart", "album", "capa"};
    for (const char* name : names)
        for (const QString& file : files)
            if (QFileInfo(file).completeBaseName().toLower().startsWith(QLatin1String(name)))
                return folder.filePath(file);
    if (files.size() == 1)
        return folder.filePath(files.first());
    return QString();
}

QPixmap Covers::placeholder(int size, bool video)
{
    const int w = size;
    const int h = video ? size * 9 / 16 : size;
    if (w <= 0 || h <= 0)
        return QPixmap();
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(0x12, 0x23, 0x3a));
    gradient.setColorAt(1, QColor(0x0d, 0x1b, 0x2e));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    p.fillPath(shape, gradient);
    const IconSource source = g_iconSource;
    const int side = qMin(w, h) / 3;
    if (source && side > 0) {
        const QPixmap icon = source(video ? QStringLiteral("film") : QStringLiteral("music"), side,
                                    QColor(0x2b, 0xd9, 0xfe));
        p.setOpacity(0.55);
        p.drawPixmap(QRect((w - side) / 2, (h - side) / 2, side, side), icon);
    }
    return pixmap;
}

QPixmap Covers::rounded(const QPixmap& pixmap, int radius)
{
    if (pixmap.isNull())
        return pixmap;
    QPixmap out(pixmap.size());
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), radius, radius);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, pixmap);
    return out;
}
