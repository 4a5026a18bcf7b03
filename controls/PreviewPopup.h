#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QLabel;

// The floating box above the seek bar: a preview frame, the chapter there
// and the time. The window drives it; it takes no focus and no clicks.
class PreviewPopup : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPopup(QWidget* parent = nullptr);

    void showAt(const QPoint& globalAnchor, const QString& time, const QString& sub);
    // The frame is shown kImageWidth logical pixels wide, at the screen's
    // resolution: imagePixelWidth() is the width to ask a frame of.
    void setImage(const QImage& img);
    void clearImage();
    int imagePixelWidth() const;

    static constexpr int kImageWidth = 220;
    // The frame as the box shows it on a screen of that device pixel ratio:
    // kImageWidth logical pixels wide, in as many of the screen's pixels.
    // Ratios are taken from 1 to 4: a sharper frame is not worth its time.
    static QPixmap framePixmap(const QImage& img, qreal ratio);
    static int framePixelWidth(qreal ratio);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the box to its contents and puts it over (or, at the top of the
    // screen, under) the last anchor.
    void place();

    QLabel* m_image;
    QLabel* m_time;
    QLabel* m_sub;
    QPoint m_anchor;
};
