/*
 * Grabs the X root window into a shared-memory XImage and samples it. open() must succeed before
 * grid() or paintRoot() are used, since both rely on the display and image it sets up. The
 * destructor undoes whatever part of open() was done.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct ScreenGrab::X {
    Display* display = nullptr;
    Window root = 0;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};

    // Keeps the bits each visual mask selects, then shifts red down by 16 and green by 8, so masks
    // at 0xff0000, 0xff00 and 0xff come out as 0xRRGGBB.
    quint32 toRgb(quint32 px) const
    {
        const quint32 r = (px & image->red_mask) >> 16;
        const quint32 g = (px & image->green_mask) >> 8;
        const quint32 b = px & image->blue_mask;
        return (r << 16) | (g << 8) | b;
    }
};

ScreenGrab::ScreenGrab() : m_x(std::make_unique<X>()) {}

bool ScreenGrab::open()
{
    m_x->display = XOpenDisplay(nullptr);
    if (!m_x->display || !XShmQueryExtension(m_x->display))
        return false;
    const int s = DefaultScreen(m_x->display);
    m_x->root = RootWindow(m_x->display, s);
    m_x->image = XShmCreateImage(m_x->display, DefaultVisual(m_x->display, s), DefaultDepth(m_x->display, s), ZPixmap,
                              nullptr, &m_x->shm, DisplayWidth(m_x->display, s), DisplayHeight(m_x->display, s));
    if (!m_x->image || m_x->image->bits_per_pixel != 32)
        return false;
    m_x->shm.shmid = shmget(IPC_PRIVATE, size_t(m_x->image->bytes_per_line) * m_x->image->height, IPC_CREAT | 0600);
    m_x->shm.shmaddr = m_x->image->data = static_cast<char*>(shmat(m_x->shm.shmid, nullptr, 0));
    m_x->shm.readOnly = False;
    shmctl(m_x->shm.shmid, IPC_RMID, nullptr);   // freed once both sides detach
    return m_x->shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m_x->display, &m_x->shm);
}

ScreenGrab::~ScreenGrab()
{
    if (m_x->image) {
        XShmDetach(m_x->display, &m_x->shm);
        shmdt(m_x->shm.shmaddr);
        // Cleared so that XDestroyImage does not free the shared segment as if it were its own
        // memory.
        m_x->image->data = nullptr;
        XDestroyImage(m_x->image);
    }
    if (m_x->display)
        XCloseDisplay(m_x->display);
}

bool ScreenGrab::grid(std::vector<quint32>* out)
{
    if (!XShmGetImage(m_x->display, m_x->root, m_x->image, 0, 0, AllPlanes))
        return false;
    out->clear();
    // Samples start half a step in: at 1920x1080 with step 8, x runs 4, 12 ... 1916 and y runs 4
    // ... 1076, giving 240 by 135 = 32,400 pixels.
    for (int y = kGridStep / 2; y < m_x->image->height; y += kGridStep) {
        // Rows are located by bytes_per_line, which can exceed the width times 4.
        const auto* row = reinterpret_cast<const quint32*>(m_x->image->data + size_t(y) * m_x->image->bytes_per_line);
        for (int x = kGridStep / 2; x < m_x->image->width; x += kGridStep)
            out->push_back(m_x->toRgb(row[x]));
    }
    return true;
}

void ScreenGrab::paintRoot(quint32 rgb)
{
    XSetWindowBackground(m_x->display, m_x->root, rgb);
    XClearWindow(m_x->display, m_x->root);
    // XSync waits until the server has handled the clear.
    XSync(m_x->display, False);
}
