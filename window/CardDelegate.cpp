/*
 * Paints media cards for item views in Grid or List form. paint() builds a Layout from the item's
 * rect, the mode and whether its kind takes a 16:9 picture. It then draws, in this order, the
 * selection or hover plate, the focus ring, the picture well, the optional play overlay, badge and
 * progress strip, and the text, so each later layer covers the earlier ones. pictureFor picks the
 * item's own pixmap, a video thumbnail or a cover, or else a placeholder. paintPicture and
 * imageFor both apply the same crop-or-fit rule to it. The only state is mode, wide and cardWidth,
 * which sizeHint and layoutFor read on every call.
 */
#include "CardDelegate.h"

#include "Covers.h"
#include "Icons.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Geometry of one card, recomputed by layoutFor on each paint and shared by paintPicture and
// paintText.
struct CardDelegate::Layout
{
    QRect well;        // picture well
    int radius = 0;    // its corner radius
    int textX = 0;     // text column
    int textWidth = 0;
    // Top of a text box one font height tall; drawLine centres the line vertically inside it.
    int titleTop = 0;
    int subTop = 0;
    QFont titleFont;
    QFont subFont;
};

namespace {

QFont sized(const QFont& base, qreal points, int weight)
{
    QFont f(base);
    f.setPointSizeF(points);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QPainterPath roundedWell(const QRect& well, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(well), radius, radius);
    return path;
}

// Scales with the painter's bilinear filter: several times cheaper than
// QPixmap::scaled's smooth scaling, and alike for the at most twofold
// reductions that cards make.
QPixmap scaledTo(const QPixmap& pic, int w, int h, Qt::AspectRatioMode mode)
{
    // Example: an 800x450 picture aimed at 200x200 with KeepAspectRatioByExpanding gives 355x200,
    // wider than asked and not cropped. An equal size, or an empty one (a null picture or a zero
    // side), returns the input untouched.
    const QSize size = pic.size().scaled(w, h, mode);
    if (size == pic.size() || size.isEmpty())
        return pic;
    QPixmap out(size);
    // The copy starts transparent so a picture with alpha keeps its see-through parts.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(out.rect(), pic);
    return out;
}

// The middle part of a picture of the given size with the shape of the
// well: what stays of it once scaled to cover the well.
QRect centredCrop(const QSize& picture, const QSize& well)
{
    // Example: a 1920x1080 picture in a 200x200 well gives a 1080x1080 crop at x = (1920-1080)/2 =
    // 420, y = 0.
    const QSize crop = well.scaled(picture, Qt::KeepAspectRatio);
    return QRect(QPoint((picture.width() - crop.width()) / 2,
                        (picture.height() - crop.height()) / 2), crop);
}

// A standing picture (a phone video) in a lying well, or the other way
// round: cropped to the well, only a band of it would stay. It is shown
// whole on the dark well instead.
bool showsWhole(const QSize& picture, const QSize& well)
{
    const auto stands = [](const QSize& s) { return s.height() > s.width(); };
    const auto lies = [](const QSize& s) { return s.width() > s.height(); };
    // A square picture or square well neither stands nor lies, so it is always cropped. A
    // 1080x1920 picture in a 200x112 well is shown whole.
    return (stands(picture) && lies(well)) || (lies(picture) && stands(well));
}

// Where a picture shown whole sits in the well: as large as fits, centred.
QRect fittedIn(const QSize& picture, const QRect& well)
{
    // Example: 1080x1920 in a 200x112 well at the origin scales to 63x112, and is placed at x =
    // (200-63)/2 = 68.
    const QSize size = picture.scaled(well.size(), Qt::KeepAspectRatio);
    return QRect(well.topLeft() + QPoint((well.width() - size.width()) / 2, (well.height() - size.height()) / 2),
                 size);
}

void drawLine(QPainter* p, const QFont& font, const QColor& color, const QString& text,
              int x, int top, int width)
{
    const QFontMetrics fm(font);
    p->setFont(font);
    p->setPen(color);
    // Text wider than the column is cut with an ellipsis at the right.
    p->drawText(QRect(x, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(text, Qt::ElideRight, width));
}

}  // namespace

CardDelegate::CardDelegate(Mode mode, bool wide, QObject* parent)
    : QStyledItemDelegate(parent), mode(mode), wide(wide)
{
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // A view lays list rows out as wide as its viewport: a row that asked
    // for a width of its own would make a narrow view scroll sideways.
    if (mode == List)
        return QSize(option.widget ? 0 : 400, wide ? 84 : 64);
    // Example: cardWidth 200 with wide gives h = 112 and a 216x176 card, or 216x264 when square.
    // The 16 matches layoutFor's 8px margins, so the well comes out exactly cardWidth wide, and
    // the 64 holds the two text lines.
    const int h = wide ? cardWidth * 9 / 16 : cardWidth;
    return QSize(cardWidth + 16, h + 64);
}

bool CardDelegate::wideFor(const QString& kind) const
{
    // Video is always 16:9 and audio never; any other kind, streams and empty kinds included,
    // follows the wide flag.
    return kind == QLatin1String("video") || (wide && kind != QLatin1String("audio"));
}

CardDelegate::Layout CardDelegate::layoutFor(const QRect& r, bool wideImage, bool hasSubtitle,
                                             const QFont& base) const
{
    Layout l;
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (mode == Grid) {
        const int iw = w - 16;
        // The title box starts 7px below the well's bottom (8 inset + well height + 7 = 15 + well
        // height).
        l.well = QRect(x + 8, y + 8, iw, wideImage ? iw * 9 / 16 : iw);
        l.radius = 10;
        l.textX = x + 10;
        l.textWidth = w - 20;
        l.titleFont = sized(base, 9.5, 600);
        l.subFont = sized(base, 8.5, 400);
        l.titleTop = y + 15 + l.well.height();
        l.subTop = l.titleTop + QFontMetrics(l.titleFont).height() + 2;
        return l;
    }
    // Example: an 84px row with a wide picture gives ih = 66 and a 117x66 well at x+10. The text
    // column then starts at x+140 and ends 15px short of the right edge (w - 155 wide).
    const int ih = h - 18;
    l.well = QRect(x + 10, y + 9, wideImage ? ih * 16 / 9 : ih, ih);
    l.radius = 6;
    l.textX = x + l.well.width() + 23;
    l.textWidth = w - l.well.width() - 38;
    l.titleFont = sized(base, 10, 600);
    l.subFont = sized(base, 8.8, 400);
    const int titleHeight = QFontMetrics(l.titleFont).height();
    const int block = titleHeight + 3 + (hasSubtitle ? QFontMetrics(l.subFont).height() : 0);
    // Centres the title-plus-subtitle block within the row less 8px at top and bottom. Without a
    // subtitle the block is just the title and its 3px gap.
    l.titleTop = y + 8 + ((h - 16) - block) / 2;
    l.subTop = l.titleTop + titleHeight + 3;
    return l;
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    // The painter is shared by every item the view paints, so hints, pens and brushes set here are
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const QRect& r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection wins over hover for the plate colour. The plate sits 4px inside the cell and the
    // focus ring 5px inside, drawn over it.
    if (selected || hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? Theme::surface3 : Theme::surface2);
        painter->drawRoundedRect(r.adjusted(4, 4, -4, -4), 12, 12);
    }
    // The card the keyboard is on.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::cyan, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(r).adjusted(5, 5, -5, -5), 12, 12);
    }

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(SubtitleRole).toString();
    const QString badge = index.data(BadgeRole).toString();
    const QVariant progressData = index.data(ProgressRole);
    // -1 marks an absent value; a present 0 still draws the empty track.
    const double progress = progressData.isValid() ? progressData.toDouble() : -1;
    const bool wideImage = wideFor(index.data(KindRole).toString());

    // The subtitle only affects List layout, where it sets the height of the centred text block.
    const Layout l = layoutFor(r, wideImage, !subtitle.isEmpty(), option.font);
    paintPicture(painter, l, index);
    // The overlay darkens the picture, so it must come before the badge and strip, which stay
    // readable on top of it.
    if (mode == Grid && hovered)
        paintPlayOverlay(painter, l.well);
    if (!badge.isEmpty())
        paintBadge(painter, l.well, badge, option.font);
    if (progress >= 0)
        paintProgress(painter, l.well, progress);
    paintText(painter, l, title, subtitle);
    painter->restore();
}

void CardDelegate::paintPicture(QPainter* p, const Layout& l, const QModelIndex& index) const
{
    // The picture goes straight into the well, cropped or fitted as
    // imageFor does it, without the intermediate copy.
    bool placeholder = false;
    const QPixmap pic = pictureFor(index, l.well.width(), l.well.height(), &placeholder);
    // A placeholder is never fitted: pictureFor already shapes it like the well, and it is
    // stretched over the well's whole area.
    const bool whole = !placeholder && showsWhole(pic.size(), l.well.size());
    p->save();
    // The clip keeps the fill, the crop and the fitted picture inside the rounded corners.
    p->setClipPath(roundedWell(l.well, l.radius));
    p->fillRect(l.well, Theme::surface2);
    if (whole)
        p->drawPixmap(fittedIn(pic.size(), l.well), pic);
    else
        p->drawPixmap(l.well, pic, placeholder ? pic.rect() : centredCrop(pic.size(), l.well.size()));
    p->restore();
}

void CardDelegate::paintPlayOverlay(QPainter* p, const QRect& well) const
{
    QColor shade(Theme::bg);
    shade.setAlpha(90);
    // The radius of 10 equals Grid's well radius, and this overlay is drawn only in Grid mode.
    p->fillPath(roundedWell(well, 10), shade);

    // Centre of the well. The two corner points span 44px inclusive, so the gradient circle is
    // 44px wide around it, with a 22px icon inside.
    const int cx = (well.left() + well.right()) / 2;
    const int cy = (well.top() + well.bottom()) / 2;
    QLinearGradient gradient(cx - 22, cy - 22, cx + 21, cy + 21);
    gradient.setColorAt(0, Theme::cyan);
    gradient.setColorAt(1, Theme::violet);
    p->setPen(Qt::NoPen);
    p->setBrush(gradient);
    p->drawEllipse(QRect(QPoint(cx - 22, cy - 22), QPoint(cx + 21, cy + 21)));
    p->drawPixmap(QRect(cx - 10, cy - 11, 22, 22),
                  Icons::pixmap(QStringLiteral("play"), 22, QColor(QStringLiteral("#07111f"))));
}

void CardDelegate::paintBadge(QPainter* p, const QRect& well, const QString& badge,
                              const QFont& base) const
{
    const QFont font = sized(base, 8, 700);
    const int tw = QFontMetrics(font).horizontalAdvance(badge);
    // Example: tw = 30, well right 207 and bottom 120 give a box from (161,98) to (200,114). That
    // is 40x17, leaving 5px beside the text on each side.
    const QRect box(QPoint(well.right() - tw - 16, well.bottom() - 22),
                    QPoint(well.right() - 7, well.bottom() - 6));
    QColor fill(Theme::bg);
    fill.setAlpha(210);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(box, 5, 5);
    p->setFont(font);
    p->setPen(Qt::white);
    p->drawText(box, Qt::AlignCenter, badge);
}

void CardDelegate::paintProgress(QPainter* p, const QRect& well, double progress) const
{
    // A 4px strip whose last row is the well's bottom row.
    const QRect track(well.left(), well.bottom() - 3, well.width(), 4);
    p->fillRect(track, QColor(255, 255, 255, 60));
    QLinearGradient gradient(track.left(), 0, track.right(), 0);
    gradient.setColorAt(0, Theme::cyan);
    gradient.setColorAt(1, Theme::violet);
    // Values above 1 clamp to a full bar. Example: a 200px well at 0.37 gives a 74px bar. The
    // gradient spans the whole track, so the bar's end colour shows how far it reaches.
    const int bar = int(well.width() * std::min(progress, 1.0));
    p->fillRect(QRect(track.left(), track.top(), bar, track.height()), gradient);
}

void CardDelegate::paintText(QPainter* p, const Layout& l, const QString& title,
                             const QString& subtitle) const
{
    drawLine(p, l.titleFont, Theme::text, title, l.textX, l.titleTop, l.textWidth);
    // Grid draws the second line even when it is empty, which paints nothing; List skips it,
    // matching layoutFor's block height.
    if (mode == Grid || !subtitle.isEmpty())
        drawLine(p, l.subFont, Theme::muted, subtitle, l.textX, l.subTop, l.textWidth);
}

QPixmap CardDelegate::imageFor(const QModelIndex& index, int w, int h) const
{
    bool placeholder = false;
    const QPixmap pic = pictureFor(index, w, h, &placeholder);
    // The placeholder is stretched to exactly w x h; any other picture that is not shown whole is
    // scaled to cover w x h with its aspect kept.
    if (placeholder || !showsWhole(pic.size(), QSize(w, h)))
        return scaledTo(pic, w, h, placeholder ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatioByExpanding);
    // A picture shown whole is letterboxed on surface2, the same fill paintPicture gives the well.
    QPixmap out(w, h);
    out.fill(Theme::surface2);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(fittedIn(pic.size(), out.rect()), pic);
    return out;
}

QPixmap CardDelegate::pictureFor(const QModelIndex& index, int w, int h, bool* placeholder) const
{
    const QString path = index.data(PathRole).toString();
    const QString kind = index.data(KindRole).toString();
    // The item's own decoration pixmap wins; Covers is asked only when it is null.
    QPixmap pic = index.data(Qt::DecorationRole).value<QPixmap>();
    if (pic.isNull() && kind == QLatin1String("video")) {
        const QVariant timeData = index.data(ThumbTimeRole);
        // The time and tag fall back to -0.15 and "lib" when the item leaves them unset.
        const double time = timeData.isValid() ? timeData.toDouble() : -0.15;
        QString tag = index.data(ThumbTagRole).toString();
        if (tag.isEmpty())
            tag = QStringLiteral("lib");
        pic = Covers::instance()->videoThumb(path, 384, time, tag);
    } else if (pic.isNull() && kind != QLatin1String("stream")) {
        // Covers are asked for twice the well's larger side. Example: a 200x112 well asks for 400.
        // Streams get no lookup and so always fall through to the placeholder.
        pic = Covers::instance()->cover(path, 2 * std::max(w, h));
    }
    *placeholder = pic.isNull();
    // Shaped like the well it fills, so a 16:9 well never gets a stretched
    // square.
    return *placeholder ? Covers::placeholder(w, wideFor(kind)) : pic;
}
