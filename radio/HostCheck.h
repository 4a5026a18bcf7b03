#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QHostAddress;
class QHostInfo;

// Whether a web host is a public one, for fetches that anyone may name
// (station logos): they must not reach this machine or its local network.
// A host is refused by its form (a local address, one label, a local
// suffix) or, once looked up, by any local address among its answers. The
// lookup runs off the GUI thread and has a deadline; a name without an
// answer in time is refused. The lookup goes through the host cache that
// the network's connections use, so a fetch made right after its verdict
// connects to the addresses that were checked; verdicts are kept only a
// few seconds for that reason.
class HostCheck : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { Unknown, Public, Local };
    // Looks a name up and calls done with the answer, never before it
    // returns; done is dropped once context is destroyed.
    using Done = std::function<void(const QHostInfo&)>;
    using Lookup = std::function<void(const QString& host, QObject* context, Done done)>;

    static constexpr int kLookupMs = 5000;
    static constexpr int kKeepMs = 10000;
    static constexpr int kMaxHosts = 1024;

    explicit HostCheck(QObject* parent = nullptr);

    // False for a host refused by its form alone; a literal address is
    // judged in full.
    static bool isPublicForm(const QString& host);
    // Loopback, private, link-local, the any-address, multicast or broadcast,
    // IPv4 written in an IPv6 form included.
    static bool isLocalAddress(const QHostAddress& address);
    // What is known of a host now; Unknown until a lookup answered.
    Verdict verdict(const QString& host);
    // Looks the host up unless a lookup is under way; checked() follows.
    void check(const QString& host);
    // For tests: answers lookups in place of the system's resolver; an
    // empty one gives the system's back.
    static void setLookup(Lookup lookup);

signals:
    void checked(const QString& host, bool isPublic);

private:
    struct Known
    {
        bool isPublic = false;
        qint64 until = 0;
    };
    static QString normal(const QString& host);
    static bool isLocalName(const QString& host);
    static bool allPublic(const QHostInfo& info);
    void settle(const QString& host, bool isPublic);

    QHash<QString, Known> m_known;
    QSet<QString> m_pending;
    QElapsedTimer m_clock;
};
