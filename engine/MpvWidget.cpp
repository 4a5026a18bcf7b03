/*
 * Chooses where libmpv draws and turns mouse input on the picture into signals. On X11, unless the
 * environment asks for the widget, it tries a native VideoWindow inside a window container watched
 * by a NativeChildGuard. If that is not wanted or cannot be prepared, an MpvGlView is used
 * instead. After the constructor exactly one of m_window and m_view is set, and the accessors
 * dispatch on m_window.
 */
#include "MpvWidget.h"

#include "MpvGlView.h"
#include "NativeChildGuard.h"
#include "VideoWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A native window of its own needs X11; ORVEL_VIDEO=widget asks for the
// OpenGL widget instead.
bool nativeWindowWanted()
{
    // Any other value of ORVEL_VIDEO, or none, keeps the native window on X11.
    return QGuiApplication::platformName() == QLatin1String("xcb") && qgetenv("ORVEL_VIDEO") != "widget";
}

}  // namespace

MpvWidget::MpvWidget(PlayerCore* core, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setMinimumSize(160, 90);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // When the native window cannot be made, the constructor falls through to the OpenGL widget in
    // the same zero-margin layout.
    if (nativeWindowWanted() && makeNativeWindow(core))
        return;
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_view = new MpvGlView(core, this);
    layout->addWidget(m_view);
}

MpvWidget::~MpvWidget() = default;

bool MpvWidget::makeNativeWindow(PlayerCore* core)
{
    // The window has no parent yet: on failure nothing else owns it, so it is deleted here.
    auto* window = new VideoWindow(core);
    if (!window->prepare()) {
        delete window;
        qWarning() << "video: sem janela nativa com OpenGL, o vídeo vai num widget OpenGL";
        return false;
    }
    m_window = window;
    m_window->setInputTarget(this);
    QWidget* container = QWidget::createWindowContainer(m_window, this);
    container->setFocusPolicy(Qt::NoFocus);   // keys stay with the window
    // The container would take drops for the video's window, which has no
    // use for them: files dropped on the picture go to the window around it.
    container->setAcceptDrops(false);
    layout()->addWidget(container);
    // The guard is a child of this widget and goes with it; it exists only on the native path.
    m_guard = new NativeChildGuard(this, m_window);
    return true;
}

void MpvWidget::setHomeWindow(QWidget* window)
{
    if (m_guard)
        m_guard->setHome(window);
}

QWindow* MpvWidget::nativeWindow() const
{
    return m_window;
}

bool MpvWidget::hasRenderContext() const
{
    // With no native window, m_view is always set, so the dereference holds.
    return m_window ? m_window->hasRenderContext() : m_view->hasRenderContext();
}

bool MpvWidget::canShow() const
{
    // The native window counts as showable once made, since prepare() already succeeded.
    return m_window || m_view->canShow();
}

QImage MpvWidget::grabFramebuffer()
{
    return m_window ? m_window->grabFrame() : m_view->grabFramebuffer();
}

QOpenGLContext* MpvWidget::context() const
{
    return m_window ? m_window->context() : m_view->context();
}

// The pointer over the picture is the native window's own.
bool MpvWidget::event(QEvent* event)
{
    // A cursor set on the widget does not show over the native window, so it is copied there.
    if (m_window && event->type() == QEvent::CursorChange)
        m_window->setCursor(cursor());
    return QWidget::event(event);
}

void MpvWidget::mousePressEvent(QMouseEvent* event)
{
    // A later left release emits clicked only if this press landed here and was a left one.
    m_leftPressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void MpvWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        emit rightClicked(event->globalPosition().toPoint());
    else if (event->button() == Qt::LeftButton && m_leftPressed)
        emit clicked();
    m_leftPressed = false;
}

void MpvWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    // Qt sends press, release, double-click, release: clearing the flag keeps that last release
    // from emitting a second clicked.
    m_leftPressed = false;
}

void MpvWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved();
    QWidget::mouseMoveEvent(event);
}

void MpvWidget::wheelEvent(QWheelEvent* event)
{
    // Vertical angle in eighths of a degree, 120 for one usual wheel step; accepted so the parent
    // does not scroll as well.
    emit wheelScrolled(event->angleDelta().y());
    event->accept();
}
