// The option groups of the settings page. Every control receives its stored
// value before its handler is connected, so building the page writes nothing.

#include "SettingsPage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <functional>

#include "Actions.h"
#include "App.h"
#include "Host.h"
#include "Lang.h"
#include "PlayerCore.h"
#include "Widgets.h"
#include "WrapCheckBox.h"

namespace {

// One combo item: the text the user sees and the data stored under the setting's key.
struct Choice {
    QString text;
    QString data;
};

// A checkbox bound to a flag; onChange, when set, runs after the write.
QCheckBox* check(const QString& label, const QString& key, bool def, std::function<void(bool)> onChange = {})
{
    // The box takes its stored value before connect, so this setChecked reaches no handler.
    auto* box = new WrapCheckBox(label);
    box->setChecked(App::get(key, def).toBool());
    // Key and onChange are captured by value, and the box is the context, so the handler ends with
    // the box.
    QObject::connect(box, &QCheckBox::toggled, box, [key, onChange](bool on) {
        App::set(key, on);
        if (onChange)
            onChange(on);
    });
    return box;
}

// A combo of fixed items showing the one whose data equals the stored text
// exactly (item 0 when none does); a change writes the chosen item's data.
QComboBox* choices(const QList<Choice>& items, const QString& key, const QString& def,
                   std::function<void(const QString&)> onChange = {})
{
    auto* combo = new QComboBox;
    for (const Choice& c : items)
        combo->addItem(c.text, c.data);
    // findData gives -1 for a stored text that is no item's data; qMax turns that into 0, so a
    // stored "fr" under the items pt and en shows the first one.
    combo->setCurrentIndex(qMax(0, combo->findData(App::get(key, def).toString())));
    // currentIndexChanged fires for changes made in code too, once connected; each one writes the
    // key and runs onChange.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, key, onChange](int index) {
        const QString data = combo->itemData(index).toString();
        App::set(key, data);
        if (onChange)
            onChange(data);
    });
    return combo;
}

// A line edit of engine language codes: the trimmed text is stored and set
// on the engine property when editing ends; the field keeps what was typed.
QLineEdit* languages(const QString& key, const QString& def, PlayerCore* core, const char* property)
{
    auto* edit = new QLineEdit(App::get(key, def).toString());
    // editingFinished comes on Return and on losing the focus after an edit; each time the trimmed
    // text is written and handed to the engine property, even when unchanged.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, key, core, property] {
        const QString text = edit->text().trimmed();
        App::set(key, text);
        core->handle().set(property, text);
    });
    return edit;
}

// Gives the box its form layout, with 10 pixels between rows and between label and field.
QFormLayout* formOf(QGroupBox* box)
{
    auto* form = new QFormLayout(box);
    form->setSpacing(10);
    return form;
}

// Why the tray option is off, lined up with the box's text so that the
// two read as one.
QLabel* noTrayNote(QCheckBox* box)
{
    auto* note = new QLabel(L("Esta área de trabalho não tem bandeja do sistema: fechar a janela encerra o Orvel.",
                              "This desktop has no system tray: closing the window quits Orvel."));
    note->setObjectName(QStringLiteral("Muted"));
    note->setWordWrap(true);
    // initFrom takes the box's font, size and state, so the style measures the real box.
    QStyleOptionButton option;
    option.initFrom(box);
    // The left edge of the box's contents is where its text begins, past the indicator; indenting
    // the note by it puts both texts on one edge.
    note->setIndent(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left());
    return note;
}

// Closing to the tray needs a tray to come back from. Where the desktop has
// none the box is off and greyed, with the reason under it; the stored
// choice is kept for a desktop that has one.
void addCloseToTray(QFormLayout* form)
{
    QCheckBox* box = check(L("Ao fechar a janela, continuar na bandeja (perto do relógio)",
                             "Keep running in the tray when closing the window"),
                           QStringLiteral("general/closeToTray"), false);
    form->addRow(box);
    // With a tray the box stays as check() made it.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return;
    {
        // The blocker keeps toggled from reaching check()'s handler, so unchecking here writes
        // nothing.
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    box->setEnabled(false);
    // The note goes in its own row, straight under the greyed box.
    form->addRow(noTrayNote(box));
}

}  // namespace

QGroupBox* SettingsPage::generalGroup()
{
    auto* box = new QGroupBox(L("Geral", "General"));
    QFormLayout* form = formOf(box);
    // A change is written at once but only tells the user that it shows after a restart; the
    // default is "pt".
    form->addRow(L("Idioma", "Language"),
                 choices({{QStringLiteral("Português (Brasil)"), QStringLiteral("pt")},
                          {QStringLiteral("English"), QStringLiteral("en")}},
                         QStringLiteral("ui/language"), QStringLiteral("pt"), [this](const QString&) {
                             m_host->toast(L("O idioma muda ao reabrir o Orvel",
                                             "Language changes after restarting Orvel"));
                         }));
    form->addRow(L("Ao abrir arquivo com o player aberto", "When opening a file while running"),
                 choices({{L("Tocar na hora", "Play immediately"), QStringLiteral("play")},
                          {L("Adicionar à fila", "Add to queue"), QStringLiteral("queue")}},
                         QStringLiteral("general/openMode"), QStringLiteral("play")));
    addCloseToTray(form);
    form->addRow(check(L("Procurar atualizações ao abrir", "Check for updates on startup"),
                       QStringLiteral("general/checkUpdates"), true));
    QPushButton* updates =
        makeButton(L("Procurar atualização agora", "Check for updates now"), QStringLiteral("refresh"));
    // An empty label puts the button in the field column, under the controls.
    form->addRow(QString(), updates);
    // The click is passed on as the page's signal; the page itself does no checking.
    connect(updates, &QPushButton::clicked, this, &SettingsPage::checkUpdatesRequested);
    return box;
}

QGroupBox* SettingsPage::playbackGroup(PlayerCore* core)
{
    auto* box = new QGroupBox(L("Reprodução", "Playback"));
    QFormLayout* form = formOf(box);
    form->addRow(check(L("Continuar vídeos de onde parei", "Resume videos where I stopped"),
                       QStringLiteral("playback/resume"), true));
    form->addRow(check(L("Perguntar antes de continuar (mostra aviso com opção \"Do início\")",
                         "Show a notice with a \"From start\" option when resuming"),
                       QStringLiteral("playback/resumeNotice"), true));

    auto* seek = new QSpinBox;
    seek->setRange(1, 120);
    seek->setSuffix(QStringLiteral(" s"));
    // QSpinBox holds the value within 1 to 120, so a stored 300 shows 120; the handler is not yet
    // connected, so that clamp is not written back.
    seek->setValue(App::get(QStringLiteral("playback/seekStep"), 5).toInt());
    connect(seek, &QSpinBox::valueChanged, seek,
            [](int value) { App::set(QStringLiteral("playback/seekStep"), value); });
    form->addRow(L("Avançar/voltar com as setas", "Arrow keys seek step"), seek);

    auto* speed = new QDoubleSpinBox;
    // From 0.05 to 1.0 in steps of 0.05, with two decimals, so a stored 0.25 shows as it is.
    speed->setRange(0.05, 1.0);
    speed->setSingleStep(0.05);
    speed->setDecimals(2);
    speed->setSuffix(QStringLiteral("x"));
    speed->setValue(App::get(QStringLiteral("playback/speedStep"), 0.25).toDouble());
    connect(speed, &QDoubleSpinBox::valueChanged, speed,
            [](double value) { App::set(QStringLiteral("playback/speedStep"), value); });
    form->addRow(L("Passo da velocidade ([ e ])", "Speed step ([ and ])"), speed);

    form->addRow(check(L("Lembrar a velocidade entre vídeos", "Remember speed between videos"),
                       QStringLiteral("playback/keepSpeed"), true));
    form->addRow(check(L("Decodificar vídeo pela placa de vídeo (recomendado)",
                         "Hardware video decoding (recommended)"),
                       QStringLiteral("video/hwdec"), true, [core](bool on) { core->setHwdec(on); }));
    return box;
}

QGroupBox* SettingsPage::audioGroup(PlayerCore* core)
{
    auto* box = new QGroupBox(L("Áudio", "Audio"));
    QFormLayout* form = formOf(box);
    // Kept in m_devices: showAudioDevices fills it, and resizeEvent changes its 320-pixel minimum
    // on narrow pages.
    m_devices = new QComboBox;
    m_devices->setMinimumWidth(320);
    // activated comes only from a user's choice, so the refills made by showAudioDevices never
    // send a device to the core.
    connect(m_devices, &QComboBox::activated, this, [this, core](int index) {
        core->setAudioDevice(m_devices->itemData(index).toString());
    });
    // Its popup is a window of its own; filtering it lets eventFilter see it shown and ask the
    // core for devices again.
    m_devices->view()->window()->installEventFilter(this);
    connect(core, &PlayerCore::outputsChanged, this, [this] {
        // A change reported while the page is hidden does not refill the list here.
        if (!isVisible())
            return;
        // An open list is opened again, sized to its new rows.
        const bool open = m_devices->view()->isVisible();
        // Hidden before the refill and shown again after, so the popup takes the size of its new
        // rows.
        if (open)
            m_devices->hidePopup();
        showAudioDevices();
        if (open)
            m_devices->showPopup();
    });
    form->addRow(L("Saída de som", "Output device"), m_devices);
    form->addRow(normalizeBox(core));

    auto* fade = new QDoubleSpinBox;
    fade->setRange(0, 12);
    fade->setSingleStep(0.5);
    fade->setDecimals(1);
    fade->setSuffix(QStringLiteral(" s"));
    fade->setSpecialValueText(L("Desligada", "Off"));
    // The stored default 0 is the range's minimum, so the box shows the special text "Off" rather
    // than a number.
    fade->setValue(App::get(QStringLiteral("audio/crossfade"), 0).toDouble());
    // Each change is written and given to the core, and then the stored normalize flag is handed
    // to the core again.
    connect(fade, &QDoubleSpinBox::valueChanged, fade, [core](double seconds) {
        App::set(QStringLiteral("audio/crossfade"), seconds);
        core->setCrossfade(seconds);
        core->setNormalize(App::get(QStringLiteral("audio/normalize"), false).toBool());
    });
    form->addRow(L("Transição suave entre músicas", "Smooth transition between songs"), fade);

    auto* note = new QLabel(L("A transição abaixa o volume no fim de uma música e sobe no começo da próxima. "
                              "Músicas de álbum sem pausa continuam sem pausa.",
                              "Fades out at the end of a song and fades in on the next one. "
                              "Gapless albums stay gapless."));
    note->setObjectName(QStringLiteral("Muted"));
    note->setWordWrap(true);
    form->addRow(QString(), note);

    // An empty default leaves "alang" empty when the field is first finished without typing.
    QLineEdit* lang = languages(QStringLiteral("audio/lang"), QString(), core, "alang");
    lang->setPlaceholderText(L("ex.: por,pt,eng (vazio = padrão do arquivo)", "e.g. eng,en (empty = file default)"));
    form->addRow(L("Idioma de áudio preferido", "Preferred audio language"), lang);
    return box;
}

// The box and the window's "normalize" action (the menus' check mark) show
// the same state; either one changed moves the other without a second write.
QCheckBox* SettingsPage::normalizeBox(PlayerCore* core)
{
    // When no such action exists the box still works, only without a check mark to keep in step.
    QAction* action = Actions::instance()->actions.value(QStringLiteral("normalize"));
    QCheckBox* box = check(L("Normalizar volume (sons baixos e altos ficam parecidos)", "Normalize volume"),
                           QStringLiteral("audio/normalize"), false, [core, action](bool on) {
                               core->setNormalize(on);
                               // Setting the action from the box's handler is what moves the
                               // menus' check mark.
                               if (action)
                                   action->setChecked(on);
                           });
    if (action)
        connect(action, &QAction::toggled, box, [box](bool on) {
            // The blocker stops the box's toggled, so check()'s handler neither writes the key nor
            // sets the action back.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        });
    return box;
}

QGroupBox* SettingsPage::subtitlesGroup(PlayerCore* core)
{
    auto* box = new QGroupBox(L("Legendas", "Subtitles"));
    QFormLayout* form = formOf(box);
    form->addRow(L("Idioma preferido", "Preferred language"),
                 languages(QStringLiteral("subs/lang"), PlayerCore::defaultSubtitleLanguages(), core, "slang"));
    form->addRow(L("Codificação (acentos)", "Encoding"),
                 choices({{L("Automática", "Automatic"), QStringLiteral("auto")},
                          {QStringLiteral("UTF-8"), QStringLiteral("utf8")},
                          {L("Windows-1252 (legendas brasileiras antigas)", "Windows-1252 (Western)"),
                           QStringLiteral("cp1252")},
                          {QStringLiteral("ISO-8859-1"), QStringLiteral("latin1")}},
                         QStringLiteral("subs/codepage"), QStringLiteral("auto"),
                         [core](const QString& data) { core->handle().set("sub-codepage", data); }));
    QPushButton* style =
        makeButton(L("Tamanho, cor e posição…", "Size, color and position…"), QStringLiteral("captions"));
    form->addRow(L("Aparência", "Appearance"), style);
    // The dialog is left to whoever receives the page's signal.
    connect(style, &QPushButton::clicked, this, &SettingsPage::subtitleStyleRequested);
    return box;
}

QGroupBox* SettingsPage::historyGroup()
{
    // A group box title takes "&" for a mnemonic: double it to show it.
    auto* box = new QGroupBox(L("Histórico e privacidade", "History & privacy").replace(QLatin1Char('&'),
                                                                                   QStringLiteral("&&")));
    auto* layout = new QVBoxLayout(box);
    // History is kept by default; the box only writes the flag and hands nothing to the core.
    layout->addWidget(check(L("Guardar histórico do que assisti e ouvi",
                              "Keep history of what I watch and listen to"),
                            QStringLiteral("privacy/history"), true));
    QPushButton* clear = makeButton(L("Apagar todo o histórico", "Clear all history"), QStringLiteral("trash"));
    layout->addWidget(clear, 0, Qt::AlignLeft);
    // clearHistory asks first, with No as the default, and clears every kind at once.
    connect(clear, &QPushButton::clicked, this, &SettingsPage::clearHistory);
    return box;
}
