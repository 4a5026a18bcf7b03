#pragma once

#include <QProxyStyle>

// Fusion with the program's own line icons on the buttons of dialogs
// (OK, Cancel, Yes, No...), where the toolkit would draw its stock ones.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit AppStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
