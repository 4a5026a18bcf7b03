/*
 * Sets the application's dark look. apply installs Fusion wrapped in AppStyle, then the palette
 * built from the shared colour constants, then the bundled font family at 10pt, and last the style
 * sheet. The colour constants here are also read by delegates that paint directly, such as the
 * cards.
 */
#include "Theme.h"

#include "AppStyle.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace Theme {

const QColor bg(QStringLiteral("#07111f"));
const QColor surface(QStringLiteral("#0d1b2e"));
const QColor surface2(QStringLiteral("#12233a"));
const QColor surface3(QStringLiteral("#183049"));
const QColor line(QStringLiteral("#22344c"));
const QColor text(QStringLiteral("#f4f7fb"));
const QColor muted(QStringLiteral("#a8b5c7"));
const QColor dim(QStringLiteral("#6b7c93"));
const QColor cyan(QStringLiteral("#2bd9fe"));
const QColor violet(QStringLiteral("#8b5cf6"));

namespace {

// These are Qt resource paths; any face that fails to load is skipped.
const char* const kFontFiles[] = {
    ":/fonts/Inter-Regular.ttf",
    ":/fonts/Inter-SemiBold.ttf",
    ":/fonts/Inter-Bold.ttf",
    ":/fonts/Inter-ExtraBold.ttf",
};

QPalette palette()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& c) {
        p.setBrush(QPalette::All, role, QBrush(c));
    };
    set(QPalette::Window, bg);
    set(QPalette::WindowText, text);
    set(QPalette::Base, surface);
    set(QPalette::AlternateBase, surface2);
    set(QPalette::Text, text);
    set(QPalette::Button, surface2);
    set(QPalette::ButtonText, text);
    set(QPalette::Highlight, QColor(QStringLiteral("#183049")));
    set(QPalette::HighlightedText, QColor(QStringLiteral("#ffffff")));
    set(QPalette::ToolTipBase, surface2);
    set(QPalette::ToolTipText, text);
    set(QPalette::PlaceholderText, dim);
    set(QPalette::Link, cyan);
    const QColor disabled(QStringLiteral("#4b5d75"));
    // The Disabled group is overridden only for the three text roles; all other roles keep the
    // value set for every group.
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setBrush(QPalette::Disabled, role, QBrush(disabled));
    return p;
}

// Registers the bundled faces; the family reported by the last one that
// loads names the application font.
QString registerFonts()
{
    QString family = QStringLiteral("Inter");
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        // A failed face leaves the family unchanged, so "Inter" stands if none loads.
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
    }
    return family;
}

}  // namespace

void apply(QApplication& app)
{
    // If Fusion cannot be created, the current style stays. The application takes ownership of the
    // style it is given.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new AppStyle(style));
    QApplication::setPalette(palette());

    QFont font(registerFonts(), 10);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);

    // The sheet goes last and, where its rules set colours or fonts, overrides the palette and the
    // font set above.
    app.setStyleSheet(styleSheet());
}

void darkTitleBar(QWidget* w)
{
    Q_UNUSED(w);
}

}  // namespace Theme
