/*
 * Each Host call becomes one Call appended to m_calls through record(), which fills the method
 * name, the paths and the text. Calls that carry more (playFiles' start and live flag,
 * showMediaMenu's position and extra actions) then fill in the entry record() has just appended
 * through m_calls.last(). callsTo() picks the calls with one method name out of that list, in
 * order.
 */
#include "RecordingHost.h"

#include <QAction>
#include <QMenu>

void RecordingHost::record(const QString& method, const QList<QString>& paths, const QString& text)
{
    Call call;
    call.method = method;
    call.paths = paths;
    call.text = text;
    m_calls.append(call);
}

// The titles argument has no field in Call, so it is not recorded.
void RecordingHost::playFiles(const QList<QString>& paths, int start, const QList<QString>&, bool live)
{
    record(QStringLiteral("playFiles"), paths);
    // m_calls.last() is the entry record() appended just above, so these writes must come after
    // it.
    m_calls.last().start = start;
    m_calls.last().live = live;
}

void RecordingHost::enqueue(const QList<QString>& paths)
{
    record(QStringLiteral("enqueue"), paths);
}

void RecordingHost::playNext(const QList<QString>& paths)
{
    record(QStringLiteral("playNext"), paths);
}

void RecordingHost::playResume(const QString& path)
{
    // The path goes both into paths and into text, so a test can check either.
    record(QStringLiteral("playResume"), {path}, path);
}

void RecordingHost::playFromStart(const QString& path)
{
    record(QStringLiteral("playFromStart"), {path}, path);
}

void RecordingHost::showMediaMenu(QList<QString> paths, QPoint globalPos, QMenu* extra)
{
    record(QStringLiteral("showMediaMenu"), paths);
    m_calls.last().pos = globalPos;
    // The action texts are read before the delete; a null menu leaves extraActions empty.
    if (extra) {
        for (QAction* action : extra->actions())
            m_calls.last().extraActions.append(action->text());
        delete extra;
    }
}

void RecordingHost::openFileDialog()
{
    record(QStringLiteral("openFileDialog"));
}

void RecordingHost::openFolderDialog()
{
    record(QStringLiteral("openFolderDialog"));
}

void RecordingHost::openUrlDialog()
{
    record(QStringLiteral("openUrlDialog"));
}

void RecordingHost::toast(const QString& text)
{
    record(QStringLiteral("toast"), {}, text);
}

void RecordingHost::goToPage(const QString& id)
{
    record(QStringLiteral("goToPage"), {}, id);
}

// Scans every call in order; returns an empty list when none has this method name.
QList<RecordingHost::Call> RecordingHost::callsTo(const QString& method) const
{
    QList<Call> out;
    for (const Call& call : m_calls)
        if (call.method == method)
            out.append(call);
    return out;
}
