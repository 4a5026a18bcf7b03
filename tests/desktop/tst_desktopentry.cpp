/*
 * Installs the build into a temporary prefix with cmake, then checks what landed there: an
 * executable program, a valid SVG icon and a desktop entry that desktop-file-validate accepts
 * without a word and whose Name, Exec, TryExec, Icon and MIME types are as expected. runTool runs
 * a child program and hands back its merged output and exit code; readEntry turns the entry's
 * key=value lines into a map for the checks.
 */
#include "TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace {
QString runTool(const QString& program, const QStringList& args, int* code)
{
    QProcess process;
    // Merged channels put stderr into the returned text too, so a failing install or validation
    // shows its errors in the test message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Allows up to two minutes, since an install of the whole build can be slow on a shared
    // machine.
    process.waitForFinished(120000);
    *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

QMap<QString, QString> readEntry(const QString& path)
{
    QFile file(path);
    QMap<QString, QString> keys;
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Only lines with a key before the first '=' are kept: the [Desktop Entry] header, blank
        // lines and lines starting with '=' are skipped; the value keeps everything after that
        // first '=', so "Exec=/x/bin/orvel %U" keeps its space and field code.
        const int eq = line.indexOf('=');
        if (eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}
}  // namespace

// `cmake --install` puts the program, the desktop entry that MPRIS names
// ("orvel") and the icon that entry names in the usual layout, and the entry
// passes the desktop's own validator.
class TestDesktopEntry : public QObject
{
    Q_OBJECT
    QTemporaryDir m_prefix;

private slots:
    void installedAndValid()
    {
        int code = 0;
        const QString log = runTool(ORVEL_CMAKE, {"--install", ORVEL_BUILD_DIR, "--prefix", m_prefix.path()}, &code);
        QVERIFY2(code == 0, qPrintable(log));
        const QString root = m_prefix.path();
        QVERIFY(QFileInfo(root + "/bin/orvel").isExecutable());
        QVERIFY(QSvgRenderer(root + "/share/icons/hicolor/scalable/apps/orvel.svg").isValid());

        const QString entry = root + "/share/applications/orvel.desktop";
        const QString report = runTool("desktop-file-validate", {entry}, &code);
        // Both a zero exit and an empty report are needed, so warnings the validator prints also
        // fail the test.
        QVERIFY2(code == 0 && report.isEmpty(), qPrintable(report));
        const QMap<QString, QString> keys = readEntry(entry);
        QCOMPARE(keys.value("Name"), QString("Orvel"));
        // By its installed path, whatever PATH holds; the desktop's list of
        // entries by type knows it at once.
        QCOMPARE(keys.value("Exec"), root + "/bin/orvel %U");
        QCOMPARE(keys.value("TryExec"), root + "/bin/orvel");
        // The MIME cache is only expected when update-desktop-database is on PATH, since that tool
        // is what writes mimeinfo.cache.
        if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty())
            QVERIFY(QFile::exists(root + "/share/applications/mimeinfo.cache"));
        QCOMPARE(keys.value("Icon"), QString("orvel"));
        // MimeType is a ';'-separated list that ends in ';'; SkipEmptyParts drops the empty piece
        // after the last one.
        const QStringList mime = keys.value("MimeType").split(';', Qt::SkipEmptyParts);
        for (const char* type : {"audio/mpeg", "audio/flac", "video/mp4", "video/x-matroska", "audio/x-dsf",
                                 "application/vnd.rn-realmedia", "audio/x-flac+ogg"})
            QVERIFY2(mime.contains(type), type);
    }
};

ORVEL_TEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
