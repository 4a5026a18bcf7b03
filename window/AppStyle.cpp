/*
 * Maps the stock dialog-button icons onto the program's "check" and "x" line icons, and passes
 * every other standard pixmap to the wrapped base style.
 */
#include "AppStyle.h"

#include "Icons.h"

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon AppStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    switch (pixmap) {
    case SP_DialogOkButton:
    case SP_DialogYesButton:
    case SP_DialogApplyButton:
    case SP_DialogSaveButton:
        return Icons::icon(QStringLiteral("check"));
    case SP_DialogCancelButton:
    case SP_DialogNoButton:
    case SP_DialogCloseButton:
    case SP_DialogDiscardButton:
        return Icons::icon(QStringLiteral("x"));
    // Any pixmap not listed above, including every icon outside dialog buttons, is answered by the
    // base style handed to the constructor.
    default:
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
}
