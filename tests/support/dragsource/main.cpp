// Starts a drag of the files named on its command line when the left button
// goes down on its window, as a file manager does. Prints "ready X Y" (its
// window's global centre), then "dropped N" (the action the target took, 0
// when refused), and stays a while: the target reads the files after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class Source : public QWidget
{
public:
    QList<QUrl> urls;

protected:
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(200, this, [this] {
            const QPoint centre = mapToGlobal(rect().center());
            std::printf("ready %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
    }

    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls);
        drag->setMimeData(data);
        std::printf("dropped %d\n", int(drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction)));
        std::fflush(stdout);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Source source;
    for (const QString& path : app.arguments().mid(1))
        source.urls << QUrl::fromLocalFile(path);
    // Unmanaged, so that no window manager places it elsewhere.
    source.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    source.setGeometry(10, 10, 120, 120);
    source.show();
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec();
}
