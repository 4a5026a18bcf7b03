/*
 * Builds the dialog that edits a running player's subtitle style and its subtitle and audio
 * delays. makeControls reads each control's starting value from the engine; the vertical position
 * is the exception and comes from stored settings. makeForm lays the controls out, and
 * connectControls wires each change straight through. Style changes go through saveSubStyle, which
 * both sets the engine option and stores the same text under the "subStyle" settings group, while
 * delays go to the core's setters. Connections are made only after the starting values are set, so
 * opening the dialog writes nothing.
 */
#include "SubtitleDialog.h"

#include "App.h"
#include "DialogFrame.h"
#include "Lang.h"
#include "PlayerCore.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const QString kGroup = QStringLiteral("subStyle");

// Plain pointers to the dialog's editors, created without a parent; adding the form to the
// dialog's layout gives them the dialog as parent. The reset lambda copies this struct, so it
// holds these same pointers.
struct Controls {
    QSlider* size;
    QPushButton* color;
    QPushButton* borderColor;
    QSlider* borderSize;
    QCheckBox* bold;
    QSlider* position;
    QDoubleSpinBox* subDelay;
    QDoubleSpinBox* audioDelay;
};

// Sets the option on the engine as text and remembers that very text, which
// the core hands back to the engine at the next start.
void saveSubStyle(PlayerCore* core, const char* option, const QString& value)
{
    core->handle().set(option, value);
    App::set(kGroup + QLatin1Char('/') + QLatin1String(option), value);
}

// "#RRGGBB", or "#AARRGGBB" as the engine reads colours back.
QColor parseColor(const QString& text)
{
    // Only "#" plus 6 or 8 more characters reaches fromString; any other text gives an invalid
    // colour. For example, "#FF000000" (9 characters) passes and reads as opaque black.
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return QColor();
    return QColor::fromString(text);
}

void showColor(QPushButton* button, const QColor& color)
{
    // HexRgb drops the alpha, so the button always shows "#RRGGBB", which parseColor accepts again
    // when the colour dialog opens.
    const QString name = color.name(QColor::HexRgb);
    button->setText(name.toUpper());
    // Lightness up to 128 gets white text and anything lighter gets dark text, so the label stays
    // readable on its own colour.
    const QString ink = color.lightness() <= 128 ? QStringLiteral("#ffffff") : QStringLiteral("#07111f");
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }").arg(name.toLower(), ink));
}

QPushButton* makeColorButton(const MpvHandle& engine, const char* option, const QString& fallback)
{
    auto* button = new QPushButton;
    button->setCursor(Qt::PointingHandCursor);
    const QString text = engine.getString(option);
    // An empty engine value uses the fallback; a malformed one still gives an invalid colour,
    // which the next line replaces with the parsed fallback.
    QColor color = parseColor(text.isEmpty() ? fallback : text);
    showColor(button, color.isValid() ? color : parseColor(fallback));
    return button;
}

QSlider* makeSlider(int min, int max, double engineValue)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(min, max);
    // int() truncates, so 55.9 shows as 55, and QSlider clamps out-of-range values: a font size of
    // 120 shows as 110 until moved.
    slider->setValue(int(engineValue));
    return slider;
}

QDoubleSpinBox* makeDelayBox(double limit, double step, double engineValue)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(-limit, limit);
    box->setSingleStep(step);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" s"));
    // Written as the delay notices write it: "-0,10 s" in Portuguese.
    box->setLocale(interfaceNumbers());
    // The value is clamped to ±limit, e.g. a subtitle delay of 700 shows as 600.
    box->setValue(engineValue);
    return box;
}

Controls makeControls(const MpvHandle& engine)
{
    Controls c;
    c.size = makeSlider(20, 110, engine.getDouble("sub-font-size", 55));
    c.color = makeColorButton(engine, "sub-color", QStringLiteral("#FFFFFF"));
    c.borderColor = makeColorButton(engine, "sub-border-color", QStringLiteral("#000000"));
    c.borderSize = makeSlider(0, 10, engine.getDouble("sub-border-size", 3));
    c.bold = new QCheckBox(L("Negrito", "Bold"));
    c.bold->setChecked(engine.getFlag("sub-bold", false));
    // The user's place: the window lifts the subtitles over its floating bar.
    c.position = makeSlider(50, 100, App::get(kGroup + QStringLiteral("/sub-pos"), 100).toDouble());
    c.subDelay = makeDelayBox(600, 0.1, engine.getDouble("sub-delay", 0));
    c.audioDelay = makeDelayBox(60, 0.05, engine.getDouble("audio-delay", 0));
    return c;
}

QFormLayout* makeForm(const Controls& c)
{
    auto* form = new QFormLayout;
    form->setSpacing(12);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(L("Tamanho", "Size"), c.size);
    form->addRow(L("Cor do texto", "Text color"), c.color);
    form->addRow(L("Cor do contorno", "Outline color"), c.borderColor);
    form->addRow(L("Espessura do contorno", "Outline size"), c.borderSize);
    form->addRow(static_cast<QWidget*>(nullptr), c.bold);
    form->addRow(L("Altura na tela", "Vertical position"), c.position);
    form->addRow(L("Atraso da legenda", "Subtitle delay"), c.subDelay);
    form->addRow(L("Atraso do áudio", "Audio delay"), c.audioDelay);
    return form;
}

void connectSlider(QSlider* slider, PlayerCore* core, const char* option)
{
    // The slider is the context object, so the connection lives as long as the slider; every value
    // change, including each step of a drag, sets and stores the option.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [core, option](int v) { saveSubStyle(core, option, QString::number(v)); });
}

// The colour dialog starts at the shown colour; cancelling changes nothing.
void connectColor(QPushButton* button, QDialog* dialog, PlayerCore* core, const char* option)
{
    QObject::connect(button, &QPushButton::clicked, dialog, [button, dialog, core, option] {
        // Cancelling returns an invalid colour, which the check below turns into no change.
        const QColor chosen =
            QColorDialog::getColor(parseColor(button->text()), dialog, L("Escolher cor", "Choose color"));
        if (!chosen.isValid())
            return;
        showColor(button, chosen);
        // The lowercase "#rrggbb" form, without alpha, is what both the engine and the settings
        // receive.
        saveSubStyle(core, option, chosen.name(QColor::HexRgb).toLower());
    });
}

void connectControls(const Controls& c, QDialog* dialog, PlayerCore* core)
{
    connectSlider(c.size, core, "sub-font-size");
    connectColor(c.color, dialog, core, "sub-color");
    connectColor(c.borderColor, dialog, core, "sub-border-color");
    connectSlider(c.borderSize, core, "sub-border-size");
    QObject::connect(c.bold, &QCheckBox::toggled, dialog, [core](bool on) {
        // The engine flag is given as the text "yes" or "no", the same form the reset defaults
        // use.
        saveSubStyle(core, "sub-bold", on ? QStringLiteral("yes") : QStringLiteral("no"));
    });
    connectSlider(c.position, core, "sub-pos");
    // Delays bypass saveSubStyle, so they are never stored in the "subStyle" group.
    QObject::connect(c.subDelay, &QDoubleSpinBox::valueChanged, core, &PlayerCore::setSubDelay);
    QObject::connect(c.audioDelay, &QDoubleSpinBox::valueChanged, core, &PlayerCore::setAudioDelay);
}

// Back to the engine's defaults with no style left in the settings. The
// controls' own handlers store keys again on the way, hence the second removal.
void resetStyle(const Controls& c, PlayerCore* core)
{
    App::settings()->remove(kGroup);
    // Colours carry an alpha here ("#FFFFFFFF"). These go to the engine only, not to the settings.
    const char* const defaults[][2] = {
        {"sub-font-size", "55"}, {"sub-color", "#FFFFFFFF"}, {"sub-border-color", "#FF000000"},
        {"sub-border-size", "3"}, {"sub-bold", "no"},        {"sub-pos", "100"},
    };
    for (const auto& d : defaults)
        core->handle().set(d[0], QString::fromLatin1(d[1]));
    // A setValue that changes the value fires the slider handler, which calls saveSubStyle and
    // stores the key again.
    c.size->setValue(55);
    c.borderSize->setValue(3);
    c.bold->setChecked(false);
    c.position->setValue(100);
    // showColor emits no signal, so the colour buttons store nothing during reset.
    showColor(c.color, QColor(Qt::white));
    showColor(c.borderColor, QColor(Qt::black));
    App::settings()->remove(kGroup);
    // Delays are reset after the second removal; their handlers go to the core setters, not to the
    // settings group.
    c.subDelay->setValue(0);
    c.audioDelay->setValue(0);
}

}  // namespace

SubtitleDialog::SubtitleDialog(PlayerCore* core, QWidget* parent) : QDialog(parent)
{
    QVBoxLayout* root = DialogFrame::setUp(this, L("Legendas e sincronia", "Subtitles & sync"), 460);
    // Controls are read from the engine here, before any handler exists.
    const Controls controls = makeControls(core->handle());
    root->addLayout(makeForm(controls));
    DialogFrame::addHint(root,
                         L("Legenda adiantada? Use valor positivo. Atrasada? Valor negativo. "
                           "Atalhos: G e H (legenda), Ctrl+G e Ctrl+H (áudio).",
                           "Subtitle early? Use a positive value. Late? Negative. "
                           "Shortcuts: G/H (subtitle), Ctrl+G/Ctrl+H (audio)."),
                         true);
    root->addStretch();
    QPushButton* reset = DialogFrame::addButtonRow(this, root, L("Restaurar padrão", "Reset"));
    connectControls(controls, this, core);
    // The lambda captures the Controls by value and core by pointer; both outlive it only as long
    // as the dialog.
    connect(reset, &QPushButton::clicked, this, [controls, core] { resetStyle(controls, core); });
}
