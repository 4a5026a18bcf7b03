#pragma once

#include <atomic>
#include <thread>

// Loading libmpv with the libraries it pulls in costs the dynamic loader
// about a hundred milliseconds of relocations and page faults. A thread of
// its own does that while the GUI thread sets up the application; when the
// engine then opens the library, it is already in memory. A failure here
// is not reported: the engine's own load finds it again and says why.
class MpvPreload
{
public:
    MpvPreload();    // starts loading
    ~MpvPreload();   // waits for the load to end
    // The load has ended: opening the library now takes no wait.
    bool isDone() const { return m_done.load(); }
    MpvPreload(const MpvPreload&) = delete;
    MpvPreload& operator=(const MpvPreload&) = delete;

private:
    static void load();

    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
