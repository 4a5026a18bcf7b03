/*
 * Decides whether a host may be fetched. The static checks judge a name by its form and judge
 * literal addresses in full. verdict() reads a short-lived cache of lookup results, and check()
 * starts a lookup that races a deadline timer. settle() records whichever of the two answers first
 * and emits checked(). Each check owns one context object that holds both the timer and the lookup
 * callback, so deleting it after the first answer drops the other. All instances share one
 * replaceable lookup function.
 */
#include "HostCheck.h"

#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <utility>

namespace {

HostCheck::Lookup& testLookup()
{
    // A function-local static shared by every HostCheck; it stays empty unless setLookup() filled
    // it.
    static HostCheck::Lookup lookup;
    return lookup;
}

void lookUp(const QString& host, QObject* context, HostCheck::Done done)
{
    // An empty std::function tests false, so without a test hook the system resolver answers.
    if (testLookup())
        testLookup()(host, context, std::move(done));
    else
        QHostInfo::lookupHost(host, context, std::move(done));
}

// 0/8, 10/8, 100.64/10 (carrier-grade NAT), 172.16/12, 192.168/16,
// 198.18/15 (benchmark networks).
bool isLocalIpv4(quint32 ip)
{
    return (ip >> 24) == 0 || (ip >> 24) == 10 || (ip >> 22) == (0x6440u >> 6) || (ip >> 20) == 0xAC1
        || (ip >> 16) == 0xC0A8 || (ip >> 17) == (0xC612u >> 1);
}

// Names that only a local network or this machine answers for: the names
// set aside for them, and the suffixes home routers and offices use.
const char* const kLocalSuffixes[] = {".localhost", ".local", ".lan", ".home", ".internal",
                                      ".intranet", ".private", ".corp", ".arpa"};

}  // namespace

HostCheck::HostCheck(QObject* parent) : QObject(parent)
{
    // verdict() and settle() measure cache expiry in milliseconds against this clock.
    m_clock.start();
}

void HostCheck::setLookup(Lookup lookup)
{
    testLookup() = std::move(lookup);
}

QString HostCheck::normal(const QString& host)
{
    // "Example.COM." and "example.com" become one name, so they share one cache entry and one
    // pending lookup.
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// One label ("nas", "localhost") is a name of the local network.
bool HostCheck::isLocalName(const QString& host)
{
    if (!host.contains(QLatin1Char('.')))
        return true;
    for (const char* suffix : kLocalSuffixes) {
        // The match is case-sensitive, and the leading dot keeps "mylocal" from matching ".local".
        // Callers pass a name already passed through normal().
        if (host.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

bool HostCheck::isLocalAddress(const QHostAddress& address)
{
    bool ipv4 = false;
    const quint32 ip = address.toIPv4Address(&ipv4);
    if (ipv4) {
        const QHostAddress v4(ip);
        return isLocalIpv4(ip) || v4.isLoopback() || v4.isLinkLocal() || v4.isMulticast() || v4.isBroadcast();
    }
    const quint8 first = address.toIPv6Address()[0];
    // The 0xFE mask keeps the first seven bits, so first bytes 0xFC and 0xFD both match.
    return address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() || address.isMulticast()
        || (first & 0xFE) == 0xFC || address == QHostAddress(QHostAddress::AnyIPv6);
}

bool HostCheck::isPublicForm(const QString& host)
{
    const QString name = normal(host);
    QHostAddress address;
    // A literal address needs no lookup: its verdict is final here.
    if (address.setAddress(name))
        return !isLocalAddress(address);
    if (isLocalName(name))
        return false;
    // A numeric last label is an address in disguise: no real name has one.
    bool numeric = false;
    // Base 0 also parses hex and octal. "host.0x7f" therefore counts as numeric and is refused,
    // while "host.com" fails to parse and passes.
    name.section(QLatin1Char('.'), -1).toULongLong(&numeric, 0);
    return !numeric;
}

// A name is as public as the least public of its addresses.
bool HostCheck::allPublic(const QHostInfo& info)
{
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty())
        return false;
    for (const QHostAddress& address : addresses) {
        if (isLocalAddress(address))
            return false;
    }
    return true;
}

HostCheck::Verdict HostCheck::verdict(const QString& host)
{
    const QString name = normal(host);
    if (!isPublicForm(name))
        return Verdict::Local;
    // isPublicForm() has already judged a literal address in full, so it skips the cache and
    // lookup.
    if (!QHostAddress(name).isNull())
        return Verdict::Public;
    const auto it = m_known.constFind(name);
    if (it == m_known.cend())
        return Verdict::Unknown;
    // An expired entry is removed on read and reported Unknown, so the caller checks the name
    // again.
    if (it->until < m_clock.elapsed()) {
        m_known.erase(it);
        return Verdict::Unknown;
    }
    return it->isPublic ? Verdict::Public : Verdict::Local;
}

void HostCheck::check(const QString& host)
{
    const QString name = normal(host);
    if (m_pending.contains(name))
        return;
    m_pending.insert(name);
    // Whichever comes first settles the name; going, the context takes the
    // other with it.
    auto* context = new QObject(this);
    QTimer::singleShot(kLookupMs, context, [this, name, context] {
        settle(name, false);
        context->deleteLater();
    });
    lookUp(name, context, [this, name, context](const QHostInfo& info) {
        settle(name, allPublic(info));
        context->deleteLater();
    });
}

void HostCheck::settle(const QString& host, bool isPublic)
{
    if (!m_pending.remove(host))
        return;
    if (!isPublic)
        qInfo().noquote() << "endereco local ou sem resposta, nao buscado:" << host;
    // A full cache is emptied whole rather than trimmed, which caps it at kMaxHosts entries.
    if (m_known.size() >= kMaxHosts)
        m_known.clear();
    m_known.insert(host, Known{isPublic, m_clock.elapsed() + kKeepMs});
    emit checked(host, isPublic);
}
