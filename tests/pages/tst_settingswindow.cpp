/*
 * Drives the settings page of a real MainWindow over one PlayerCore, which all slots share:
 * initTestCase creates both and cleanupTestCase destroys them. The helpers find controls at run
 * time. field() goes from a label's exact text to that label's buddy widget. editorOf() goes from
 * an action id to the shortcut editor on the same row as in Actions::order. QtTest runs the slots
 * in declaration order on the same window, so each slot sees the settings left by the ones before
 * it. windowKeysAreRecorded ends by destroying the window and opening it again, to check what was
 * stored.
 */
#include "Actions.h"
#include "App.h"
#include "Database.h"
#include "MainWindow.h"
#include "PlayerCore.h"
#include "SettingsPage.h"
#include "ShortcutEdit.h"
#include "ShortcutsBox.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "Theme.h"
#include "ToastReader.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>

#include <memory>

// Counts the shortcut events that reach registered actions.
class ShortcutTrap : public QObject
{
public:
    // objectName of each action that received a QEvent::Shortcut, in arrival order; an empty list
    // means no window shortcut fired.
    QStringList hits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(watched))
            hits.append(watched->objectName());
        // Returning false passes every event on to its target, so the trap only watches and a
        // shortcut that gets through still fires.
        return false;
    }
};

// The settings page inside the real window, under Xvfb: the engine follows
// its controls, and the window's shortcuts leave its shortcut fields alone.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<MainWindow> m_window;

    void openWindow()
    {
        // A failed QVERIFY here returns only from openWindow; the calling slot goes on running
        // after the failure is recorded.
        QVERIFY(TestWindow::show(m_core.get(), m_window, TestWindow::Active));
        QTest::qWait(200);  // the first show visits the player page for 60 ms
        m_window->goToPage("settings");
        QVERIFY(page()->isVisible());
    }

    SettingsPage* page() { return m_window->findChild<SettingsPage*>(); }

    // Returns the buddy of the first label whose text matches exactly, cast to T; null when no
    // label matches or the buddy is not a T, which openListChoosesByReturn checks with QVERIFY.
    template <class T>
    T* field(const QString& label)
    {
        for (QLabel* l : page()->findChildren<QLabel*>())
            if (l->text() == label)
                return qobject_cast<T*>(l->buddy());
        return nullptr;
    }

    ShortcutEdit* editorOf(const QString& id)
    {
        // The editors list has one entry per id in Actions::order, so the id's index is the
        // editor's row; an unknown id gives -1 and value() then returns null.
        const int row = Actions::instance()->order.indexOf(id);
        return page()->findChild<ShortcutsBox*>()->editors().value(row);
    }

    // Clicks the field and types the combination as the user does.
    void typeInto(ShortcutEdit* edit, Qt::Key key, Qt::KeyboardModifiers mods)
    {
        // The field may lie outside the scroll area's viewport; scrolling first makes the click
        // land on it.
        page()->findChild<QScrollArea*>()->ensureWidgetVisible(edit);
        QTest::mouseClick(edit->findChild<QLineEdit*>(), Qt::LeftButton);
        // Waits until focus reaches the editor, so the key goes to its recording and not to
        // whatever held focus before.
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, key, mods);
    }

private slots:
    void initTestCase()
    {
        App::set("general/checkUpdates", false);
        Theme::apply(*qApp);
        QVERIFY(Database::instance()->open());
        m_core = std::make_unique<PlayerCore>();
        QString error;
        // QVERIFY2 reports the core's own error text when initialisation fails.
        QVERIFY2(m_core->init(&error), qPrintable(error));
        openWindow();
    }

    void cleanupTestCase()
    {
        // The window was shown over m_core, so it is destroyed first.
        m_window.reset();
        m_core.reset();
    }

    void engineFollows()
    {
        // Each check below runs right after its change with no wait, so the page must have passed
        // the value to the engine before the call returns.
        const MpvHandle mpv = m_core->handle();
        field<QDoubleSpinBox>("Transição suave entre músicas")->setValue(2);
        QVERIFY(mpv.getString("af").contains("@fade:"));
        QCheckBox* normalize = nullptr;
        // Clicks the normalisation box and the decoding box once each, and keeps the normalisation
        // box for the menu check below.
        for (QCheckBox* box : page()->findChildren<QCheckBox*>()) {
            if (box->text().startsWith("Normalizar") || box->text().startsWith("Decodificar"))
                box->click();
            if (box->text().startsWith("Normalizar"))
                normalize = box;
        }
        QVERIFY(mpv.getString("af").contains("@norm:"));
        QCOMPARE(mpv.getString("hwdec"), QString("no"));
        // The menus' check mark and the box follow each other.
        QAction* normalizeAction = Actions::instance()->actions.value("normalize");
        // The box was just clicked on, so the action starts checked; triggering it must untick the
        // box and store false.
        QVERIFY(normalizeAction->isChecked());
        normalizeAction->trigger();
        QVERIFY(!normalize->isChecked());
        QCOMPARE(App::get("audio/normalize").toBool(), false);
        QTRY_VERIFY(ToastReader::text(m_window.get()).isEmpty());  // the menu's notice

        QLineEdit* slang = field<QLineEdit>("Idioma preferido");
        page()->findChild<QScrollArea*>()->ensureWidgetVisible(slang);
        slang->setFocus();
        // selectAll makes the typed text replace the old value; Return commits it.
        slang->selectAll();
        QTest::keyClicks(slang, "de,ger");
        QTest::keyClick(slang, Qt::Key_Return);
        QCOMPARE(mpv.getString("slang"), QString("de,ger"));
    }

    // In a combo box's open list, Down and Return choose as anywhere on the
    // desktop: the value changes and the list closes.
    void openListChoosesByReturn()
    {
        auto* mode = field<QComboBox>("Ao abrir arquivo com o player aberto");
        QVERIFY(mode);
        page()->findChild<QScrollArea*>()->ensureWidgetVisible(mode);
        mode->setFocus(Qt::TabFocusReason);
        const int before = mode->currentIndex();
        // Down needs an item below the current one to move to.
        QVERIFY(before + 1 < mode->count());
        mode->showPopup();
        QAbstractItemView* list = mode->view();
        QTRY_VERIFY(list->isVisible());
        // Keys reach the open list only once it holds focus, so the test waits for that as well.
        QTRY_VERIFY(QApplication::focusWidget() == list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(mode->currentIndex(), before + 1);
    }

    // Space and Ctrl+O are recorded, not fired; the combination taken from
    // "open_file" stays taken after a restart.
    void windowKeysAreRecorded()
    {
        bool dialogOpened = false;
        // Polls every 20 ms for a modal file dialog and rejects it, so a Ctrl+O that did fire is
        // recorded in dialogOpened instead of blocking the test inside the dialog's event loop.
        QTimer guard;
        connect(&guard, &QTimer::timeout, this, [&dialogOpened] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialogOpened = true;
                d->reject();
            }
        });
        guard.start(20);
        ShortcutTrap trap;
        // Installed on the application, the trap sees the shortcut events of every action in the
        // window.
        qApp->installEventFilter(&trap);

        typeInto(editorOf("play_pause"), Qt::Key_Space, Qt::NoModifier);
        QCOMPARE(editorOf("play_pause")->keySequence(), QKeySequence(Qt::Key_Space));
        QVERIFY(ToastReader::text(m_window.get()).isEmpty());
        typeInto(editorOf("play_pause"), Qt::Key_O, Qt::ControlModifier);
        // Gives a late shortcut or dialog time to appear before the trap comes off.
        QTest::qWait(100);
        qApp->removeEventFilter(&trap);
        QVERIFY(trap.hits.isEmpty());
        QVERIFY(!dialogOpened);
        QCOMPARE(editorOf("play_pause")->keySequence(), QKeySequence("Ctrl+O"));
        // Ctrl+O belonged to open_file; recording it for play_pause clears it there and reports
        // the swap in a toast.
        QVERIFY(editorOf("open_file")->keySequence().isEmpty());
        QCOMPARE(ToastReader::text(m_window.get()), QString("Atalho já usado em \"Abrir arquivo…\" — trocado"));

        // Reopening the window shows whether both changes were stored, not just held in the
        // editors.
        m_window.reset();
        openWindow();
        QCOMPARE(Actions::instance()->actions.value("play_pause")->shortcut(), QKeySequence("Ctrl+O"));
        QVERIFY(Actions::instance()->actions.value("open_file")->shortcut().isEmpty());
        QCOMPARE(editorOf("open_file")->keySequence(), QKeySequence());
    }
};

ORVEL_TEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
