#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

// Reads the whole X screen through shared memory, a sparse grid of it at a
// time: the benchmarks watch a player's window appear from outside the
// player. Pixels come back as 0xRRGGBB.
class ScreenGrab
{
public:
    static constexpr int kGridStep = 8;   // every 8th pixel in both directions

    ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;
    ~ScreenGrab();

    bool open();
    // The grid's pixels, row by row; false when the grab failed.
    bool grid(std::vector<quint32>* out);
    // Fills the bare screen (the root window) with one colour.
    void paintRoot(quint32 rgb);

private:
    struct X;   // the X11 side, kept out of this header (its macros clash with Qt's)
    std::unique_ptr<X> m_x;
};
