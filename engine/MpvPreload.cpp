#include "MpvPreload.h"

#include "MpvApi.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

MpvPreload::MpvPreload()
    : m_thread([this] {
          load();
          m_done = true;
      })
{
}

MpvPreload::~MpvPreload()
{
    if (m_thread.joinable())
        m_thread.join();
}

// The same candidates in the same order as the engine's load, so that both
// end on the same file. The program's folder comes from the kernel: no
// application object exists yet.
void MpvPreload::load()
{
    const QString dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    for (const QString& candidate : mpvCandidates(dir)) {
        if (candidate.contains(QLatin1Char('/')) && !QFileInfo::exists(candidate))
            continue;
        // Kept open: the engine holds the library for the life of the process.
        if (dlopen(QFile::encodeName(candidate).constData(), RTLD_LAZY))
            return;
    }
}
