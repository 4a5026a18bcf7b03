/*
 * Tests the settings page against live settings, the database, the library and a real PlayerCore.
 * Each test builds a SettingsPage on a RecordingHost, finds controls by their Portuguese labels or
 * texts, and drives them. It then checks the stored key, the engine property and any message the
 * host recorded. initTestCase opens the database, creates the library and core once, and hands the
 * core to the host. init clears all settings and recorded messages before every test. Dialogs are
 * answered through answerNext, which is started before the click that opens them.
 */
#include "App.h"
#include "Database.h"
#include "FolderBox.h"
#include "Lang.h"
#include "Library.h"
#include "PlayerCore.h"
#include "RecordingHost.h"
#include "SettingsPage.h"
#include "TestEnv.h"
#include "VideosPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

// Runs answer on the next modal dialog of type T, once it is up.
template <class T>
void answerNext(std::function<void(T*)> answer)
{
    // Polls every 20 ms and is owned by qApp, so it outlives the caller's scope. Ticks before the
    // dialog is up just return. Each call answers exactly one dialog.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The timer is stopped and scheduled for deletion before answer runs, so it cannot fire
        // again on the same dialog.
        poll->deleteLater();
        poll->stop();
        answer(dialog);
    });
    poll->start();
}

// The field of a form row, found by its label.
template <class T>
T* field(const QWidget& page, const QString& label)
{
    // Relies on each form label having its field set as buddy. Returns null when no label matches
    // or the buddy is not a T.
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->text() == label)
            return qobject_cast<T*>(l->buddy());
    return nullptr;
}

QCheckBox* box(const QWidget& page, const QString& text)
{
    for (QCheckBox* b : page.findChildren<QCheckBox*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QPushButton* button(const QWidget& page, const QString& text)
{
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QByteArray settingsFile()
{
    // Syncing first makes the file hold every write still in memory. Comparing its bytes then
    // catches any write, even one that rewrites the same value.
    App::settings()->sync();
    QFile file(App::settings()->fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the engine's af property, the audio filter chain, where the normalize and crossfade
// filters appear under their @norm: and @fade: labels.
QString af(PlayerCore* core) { return core->handle().getString("af"); }

}  // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

public slots:
    // Installed as the handler for file URLs. It records the URL and whether the folder existed at
    // that moment, proving the page created it before opening.
    void openUrl(const QUrl& url)
    {
        m_opened = url;
        m_existedWhenOpened = QFileInfo(url.toLocalFile()).isDir();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Database::instance()->open());
        // The library's first-run folders are its own business, written once.
        Library::instance();
        // The core's init error is passed into the failure message.
        m_core = std::make_unique<PlayerCore>();
        QString error;
        QVERIFY2(m_core->init(&error), qPrintable(error));
        m_host.setCore(m_core.get());
    }

    void cleanupTestCase() { m_core.reset(); }

    void init()
    {
        App::settings()->clear();
        m_host.clear();
    }

    // Stored values outside the ranges and items are shown, not rewritten;
    // closing to the tray, stored on, is not offered on a desktop without a tray.
    void buildingWritesNothing()
    {
        // These values are out of range or match no item. They must appear as the checks below
        // show, e.g. seekStep 500 as 120 and crossfade 40 as 12, while the file bytes and key list
        // stay unchanged.
        App::set("general/closeToTray", true);
        App::set("playback/seekStep", 500);
        App::set("playback/speedStep", 0.01);
        App::set("audio/crossfade", 40);
        App::set("ui/language", "EN");
        App::set("general/openMode", "Queue");
        App::set("subs/codepage", "UTF-8");
        App::set("audio/device", "nowhere");
        const QByteArray before = settingsFile();
        const QStringList keys = App::settings()->allKeys();

        SettingsPage page(&m_host);
        // Refilling the device list must not replace the stored "nowhere" either.
        page.refreshAudioDevices();
        QCOMPARE(settingsFile(), before);
        QCOMPARE(App::settings()->allKeys(), keys);

        QCOMPARE(field<QSpinBox>(page, "Avançar/voltar com as setas")->value(), 120);
        QCOMPARE(field<QDoubleSpinBox>(page, "Passo da velocidade ([ e ])")->value(), 0.05);
        QCOMPARE(field<QDoubleSpinBox>(page, "Passo da velocidade ([ e ])")->text(), QString("0,05x"));
        QCOMPARE(field<QDoubleSpinBox>(page, "Transição suave entre músicas")->value(), 12.0);
        QCOMPARE(field<QComboBox>(page, "Idioma")->currentText(), QString("Português (Brasil)"));
        QCOMPARE(field<QComboBox>(page, "Ao abrir arquivo com o player aberto")->currentIndex(), 0);
        QCOMPARE(field<QComboBox>(page, "Codificação (acentos)")->currentText(), QString("Automática"));
        QCOMPARE(field<QComboBox>(page, "Saída de som")->currentIndex(), 0);

        // Assumes the test session has no system tray. The stored true must then leave the box
        // disabled and unchecked.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QCheckBox* tray = box(page, "Ao fechar a janela, continuar na bandeja (perto do relógio)");
        QVERIFY(!tray->isEnabled());
        QVERIFY(!tray->isChecked());
    }

    // Each control writes its key and, where it acts at once, the engine follows.
    void everyControl()
    {
        SettingsPage page(&m_host);
        PlayerCore* core = m_core.get();
        const MpvHandle mpv = core->handle();

        QCheckBox* hwdec = box(page, "Decodificar vídeo pela placa de vídeo (recomendado)");
        hwdec->setChecked(false);
        QCOMPARE(App::get("video/hwdec"), QVariant(false));
        // Unchecking stores false and sets the engine's hwdec to "no". Checking again sets
        // "auto-safe".
        QCOMPARE(mpv.getString("hwdec"), QString("no"));
        hwdec->setChecked(true);
        QCOMPARE(mpv.getString("hwdec"), QString("auto-safe"));

        QCheckBox* normalize = box(page, "Normalizar volume (sons baixos e altos ficam parecidos)");
        normalize->setChecked(true);
        QCOMPARE(App::get("audio/normalize").toBool(), true);
        QVERIFY(af(core).contains("@norm:"));

        QDoubleSpinBox* fade = field<QDoubleSpinBox>(page, "Transição suave entre músicas");
        // At zero the spin box shows its special text instead of a number.
        QCOMPARE(fade->text(), QString("Desligada"));
        fade->setValue(0.5);
        QCOMPARE(App::get("audio/crossfade").toDouble(), 0.5);
        QCOMPARE(core->crossfade(), 0.5);
        QVERIFY(af(core).contains("@fade:"));
        QVERIFY(af(core).contains("@norm:"));
        normalize->setChecked(false);
        // With both options off, neither filter stays in the chain.
        fade->setValue(0);
        QVERIFY(!af(core).contains("@fade:"));
        QVERIFY(!af(core).contains("@norm:"));

        QLineEdit* alang = field<QLineEdit>(page, "Idioma de áudio preferido");
        alang->setText("  eng,en ");
        // setText does not emit editingFinished, so it is emitted by hand. The stored value is
        // trimmed while the field keeps the spacing as typed.
        emit alang->editingFinished();
        QCOMPARE(App::get("audio/lang").toString(), QString("eng,en"));
        QCOMPARE(mpv.getString("alang"), QString("eng,en"));
        QCOMPARE(alang->text(), QString("  eng,en "));
        QLineEdit* slang = field<QLineEdit>(page, "Idioma preferido");
        slang->setText(" ja ");
        emit slang->editingFinished();
        QCOMPARE(App::get("subs/lang").toString(), QString("ja"));
        QCOMPARE(mpv.getString("slang"), QString("ja"));

        QComboBox* codepage = field<QComboBox>(page, "Codificação (acentos)");
        codepage->setCurrentIndex(codepage->findData("cp1252"));
        QCOMPARE(App::get("subs/codepage").toString(), QString("cp1252"));
        QCOMPARE(mpv.getString("sub-codepage"), QString("cp1252"));

        App::set("audio/device", "nowhere");
        page.refreshAudioDevices();
        QComboBox* devices = field<QComboBox>(page, "Saída de som");
        // "nowhere" matches no device, so index 0 is shown, but the key is only rewritten once a
        // device is picked.
        QCOMPARE(devices->currentIndex(), 0);
        QCOMPARE(devices->currentText(), QString("Automática (padrão do sistema)"));
        QCOMPARE(App::get("audio/device").toString(), QString("nowhere"));
        // ALSA's plug-ins are no outputs to offer; its cards and a sound server's devices are.
        for (int i = 0; i < devices->count(); ++i) {
            const QString name = devices->itemData(i).toString();
            QVERIFY2(!name.startsWith("alsa/") || name.contains("CARD=") || name.contains("hw:"), qPrintable(name));
        }
        // activated, unlike setCurrentIndex, is the user's pick. It stores "auto" and sets the
        // engine's device.
        emit devices->activated(0);
        QCOMPARE(App::get("audio/device").toString(), QString("auto"));
        QCOMPARE(mpv.getString("audio-device"), QString("auto"));

        QComboBox* language = field<QComboBox>(page, "Idioma");
        // Index 1 stores "en" and asks for a reopen. The flag for the running session stays false.
        language->setCurrentIndex(1);
        QCOMPARE(App::get("ui/language").toString(), QString("en"));
        QCOMPARE(m_host.last().text, QString("O idioma muda ao reabrir o Orvel"));
        QVERIFY(!Lang::englishFlag());
    }

    // The wheel over a field that has no focus, or only the one Qt gave it
    // when the page came up, scrolls the page and changes nothing; a field
    // the user gave the focus turns by it.
    void wheelScrollsThePage()
    {
        SettingsPage page(&m_host);
        page.resize(800, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Sends count wheel events with a vertical angle delta of step, where -120 is one notch
        // down.
        auto notches = [](QWidget* w, int count, int step) {
            for (int i = 0; i < count; ++i) {
                QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, step),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(w, &wheel);
            }
        };
        QSpinBox* seek = field<QSpinBox>(page, "Avançar/voltar com as setas");
        QComboBox* language = field<QComboBox>(page, "Idioma");
        QScrollBar* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
        const QStringList keys = App::settings()->allKeys();
        notches(seek, 10, -120);
        notches(language, 3, -120);
        // Ten notches on the spin box and three on the combo change nothing. They only scroll the
        // page down, and no key is written.
        QCOMPARE(seek->value(), 5);
        QCOMPARE(language->currentIndex(), 0);
        QCOMPARE(App::settings()->allKeys(), keys);
        QVERIFY(bar->value() > 0);

        page.activateWindow();
        QApplication::setActiveWindow(&page);
        seek->setFocus(Qt::TabFocusReason);
        QVERIFY(seek->hasFocus());
        const int scrolled = bar->value();
        notches(seek, 2, 120);
        // Two upward notches on the focused field raise 5 to 7 one step each. The value is stored
        // and the page does not scroll.
        QCOMPARE(seek->value(), 7);
        QCOMPARE(App::get("playback/seekStep").toInt(), 7);
        QCOMPARE(bar->value(), scrolled);
    }

    // The untouched field holds what the core applied, in either language.
    void subtitleDefault()
    {
        // Builds a fresh core and page for each language flag. The untouched field must equal both
        // what the core applied and defaultSubtitleLanguages.
        for (bool english : {false, true}) {
            Lang::englishFlag() = english;
            PlayerCore core;
            QString error;
            QVERIFY2(core.init(&error), qPrintable(error));
            RecordingHost host;
            host.setCore(&core);
            SettingsPage page(&host);
            QLineEdit* slang = field<QLineEdit>(page, english ? "Preferred language" : "Idioma preferido");
            QVERIFY(slang);
            QCOMPARE(slang->text(), core.handle().getString("slang"));
            QCOMPARE(slang->text(), PlayerCore::defaultSubtitleLanguages());
        }
        // Restored so later tests find the Portuguese labels.
        Lang::englishFlag() = false;
    }

    void historyLogAndAbout()
    {
        HistoryItem item;
        item.path = "/m/a.mkv";
        item.kind = "video";
        item.position = 60;
        item.duration = 600;
        item.last_played = 1000;
        Database::instance()->saveHistory(item);
        SettingsPage page(&m_host);
        QPushButton* clear = button(page, "Apagar todo o histórico");
        QString asked;
        // Answers No and records the question. The history entry must survive and no toast be
        // recorded.
        answerNext<QMessageBox>([&asked](QMessageBox* b) {
            asked = b->text();
            b->button(QMessageBox::No)->click();
        });
        clear->click();
        QCOMPARE(asked, QString("Apagar todo o histórico e os pontos de onde parou?"));
        QCOMPARE(Database::instance()->history(QString(), 10).size(), 1);
        QCOMPARE(m_host.count("toast"), 0);
        answerNext<QMessageBox>([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
        clear->click();
        QVERIFY(Database::instance()->history(QString(), 10).isEmpty());
        QCOMPARE(m_host.last().text, QString("Histórico apagado"));

        const QString logs = App::dataDir() + "/logs";
        QDir(logs).removeRecursively();
        // Routes file URLs to openUrl so nothing opens outside the test. The handler is removed
        // right after the click.
        QDesktopServices::setUrlHandler("file", this, "openUrl");
        button(page, "Abrir pasta de registros")->click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(m_opened, QUrl::fromLocalFile(logs));
        QVERIFY(m_existedWhenOpened);

        const QString about = SettingsPage::aboutText();
        // No '%' left means every placeholder in the text was filled.
        QVERIFY2(!about.contains('%'), qPrintable(about));
        QVERIFY(about.contains("Orvel 1.0.1</b><br>velloran<br>"));
        QVERIFY(about.contains("href='https://velloran.com.br/aplicacoes/orvel/'>velloran.com.br</a>"));
    }

    void folders()
    {
        QTemporaryDir dir;
        SettingsPage page(&m_host);
        FolderBox* music = nullptr;
        for (FolderBox* b : page.findChildren<FolderBox*>())
            if (b->title() == "Pastas de música")
                music = b;
        QVERIFY(music);
        // Adding and removing folders starts library scans. The spy is used at the end to wait for
        // them.
        QSignalSpy scans(Library::instance(), &Library::scanFinished);
        // The dialog answers with the folder it shows when nothing in it is
        // selected: open the chosen folder and accept.
        answerNext<QFileDialog>([&dir](QFileDialog* d) {
            d->setDirectory(dir.path());
            QMetaObject::invokeMethod(d, "accept");
        });
        button(*music, "Adicionar")->click();
        // The library stores folders in normalFolder form, and the box shows them with native
        // separators.
        const QString stored = Library::normalFolder(dir.path());
        QCOMPARE(Library::instance()->folders("audio"), QStringList{stored});
        QCOMPARE(music->list()->count(), 1);
        QCOMPARE(music->list()->item(0)->text(), QDir::toNativeSeparators(stored));

        // Remove with no current row removes nothing.
        music->list()->setCurrentRow(-1);
        button(*music, "Remover")->click();
        QCOMPARE(Library::instance()->folders("audio"), QStringList{stored});
        music->list()->setCurrentRow(0);
        button(*music, "Remover")->click();
        QVERIFY(Library::instance()->folders("audio").isEmpty());
        QCOMPARE(music->list()->count(), 0);

        // A folder added on the Videos page shows in the box at once, and
        // can be removed from there.
        FolderBox* video = nullptr;
        for (FolderBox* b : page.findChildren<FolderBox*>())
            if (b->title() == "Pastas de vídeo")
                video = b;
        QVERIFY(video);
        const int before = video->list()->count();
        // This page shares the library with the settings page. A folder added here must appear in
        // the video box without rebuilding it.
        VideosPage videos(&m_host);
        answerNext<QFileDialog>([&dir](QFileDialog* d) {
            d->setDirectory(dir.path());
            QMetaObject::invokeMethod(d, "accept");
        });
        button(videos, "Adicionar pasta")->click();
        QCOMPARE(video->list()->count(), before + 1);
        QCOMPARE(video->list()->item(before)->text(), QDir::toNativeSeparators(stored));
        video->list()->setCurrentRow(before);
        button(*video, "Remover")->click();
        QVERIFY(!Library::instance()->folders("video").contains(stored));
        QVERIFY(scans.wait(10000));
        // Waits until a full second passes with no scan finishing, so no scan runs past this test.
        while (scans.wait(1000)) {}
    }

private:
    // Created in initTestCase and released in cleanupTestCase. The host holds a raw pointer to it.
    std::unique_ptr<PlayerCore> m_core;
    RecordingHost m_host;
    // Set only by openUrl.
    QUrl m_opened;
    bool m_existedWhenOpened = false;
};

ORVEL_TEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
