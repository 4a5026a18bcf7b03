/*
 * A local TCP server that plays both an HTTP proxy and a web server for tests, with replies chosen
 * by lowercased host plus path. A path is first matched with its query and then without it. A
 * plain proxy request carries a full URL, and a direct request is routed by its Host header. A
 * CONNECT to a host that has any answer is opened as a TLS tunnel using the test certificate, and
 * later requests on that socket count as https for that host. Each request is logged and
 * signalled. start() must succeed before install() sets the application proxy.
 */
#include "FakeWeb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

namespace {
// A request head larger than this without its blank line ends the connection.
constexpr int kMaxHead = 64 * 1024;
// An endless reply is refilled while less than this much is waiting to be written.
constexpr qint64 kEndlessLow = 128 * 1024;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Codes not listed get the phrase "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Splits a request head into its first line's words and its headers.
QList<QByteArray> parseHead(const QByteArray& head, QHash<QByteArray, QByteArray>* headers)
{
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            headers->insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return lines.value(0).trimmed().split(' ');
}
}

FakeWeb::FakeWeb(QObject* parent) : QTcpServer(parent) {}

FakeWeb::~FakeWeb()
{
    // Signals are cut before each abort so the disconnected handler cannot touch m_conns or delete
    // the socket a second time. The keys are copied beforehand.
    const QList<QSslSocket*> sockets = m_conns.keys();
    for (QSslSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QString FakeWeb::tlsDir()
{
    return QStringLiteral(ORVEL_TEST_TLS_DIR);
}

// Returns false when the certificate or key file is missing or unreadable, or when TLS is
// unavailable. Otherwise it listens on localhost with a port picked by the system.
bool FakeWeb::start()
{
    m_certificate = readAll(tlsDir() + QStringLiteral("/server.pem"));
    m_key = readAll(tlsDir() + QStringLiteral("/server.key"));
    if (m_certificate.isEmpty() || m_key.isEmpty() || !QSslSocket::supportsSsl())
        return false;
    return listen(QHostAddress::LocalHost, 0);
}

QNetworkProxy FakeWeb::proxy() const
{
    // Only meaningful after start(), once serverPort() is set.
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), serverPort());
}

void FakeWeb::install()
{
    QNetworkProxy::setApplicationProxy(proxy());
    trustTestCa();
}

void FakeWeb::trustTestCa()
{
    // Affects only SSL configurations taken from the default after this call.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(tlsDir() + QStringLiteral("/ca.pem")));
    QSslConfiguration::setDefaultConfiguration(config);
}

QString FakeWeb::keyOf(const QString& host, const QString& path)
{
    // The host is lowercased but the path keeps its case.
    return host.toLower() + QLatin1Char('|') + path;
}

void FakeWeb::answer(const QString& host, const QString& path, int status, const QByteArray& body,
                     const QByteArray& contentType)
{
    m_answers.insert(keyOf(host, path), Canned{Body, status, body, contentType});
}

void FakeWeb::answerEndless(const QString& host, const QString& path, const QByteArray& chunk,
                            const QByteArray& contentType)
{
    m_answers.insert(keyOf(host, path), Canned{Endless, 200, chunk, contentType});
}

// `headBytes` are sent at once, ahead of the `bytesPerSecond` pace.
void FakeWeb::answerUnsized(const QString& host, const QString& path, const QByteArray& body,
                            const QByteArray& contentType, bool chunked, int bytesPerSecond, int headBytes)
{
    m_answers.insert(keyOf(host, path),
                     Canned{chunked ? Chunked : Unsized, 200, body, contentType, bytesPerSecond, headBytes});
}

void FakeWeb::answerDrip(const QString& host, const QString& path, int intervalMs)
{
    // For a drip, the rate field carries the interval in milliseconds.
    m_answers.insert(keyOf(host, path), Canned{Drip, 200, {}, "application/octet-stream", intervalMs});
}

void FakeWeb::hold(const QString& host, const QString& path)
{
    m_answers.insert(keyOf(host, path), Canned{Held, 0, {}, {}});
}

void FakeWeb::refuse(const QString& host, const QString& path)
{
    // An empty path refuses the whole host when it asks for a tunnel. A path makes only that
    // request's connection abort.
    if (path.isEmpty())
        m_refusedHosts.insert(host.toLower(), true);
    else
        m_answers.insert(keyOf(host, path), Canned{Refused, 0, {}, {}});
}

int FakeWeb::release(const QString& host, const QString& path, int status, const QByteArray& body,
                     const QByteArray& contentType)
{
    // Setting the answer first makes find() return it rather than Held. The copy of m_held is
    // iterated because matches are removed from it.
    answer(host, path, status, body, contentType);
    int answered = 0;
    const auto held = m_held;
    for (const auto& [socket, key] : held) {
        QString found;
        const Canned* canned = find(key.section(QLatin1Char('|'), 0, 0),
                                    key.section(QLatin1Char('|'), 1), &found);
        // An entry is answered only if its own lookup now ends at exactly this key. Releasing
        // "/c.png" therefore answers "/c.png?n=5" through the query-less fallback, but not a path
        // with an exact entry of its own.
        if (!canned || canned->kind == Held || found != keyOf(host, path))
            continue;
        m_held.removeOne(qMakePair(socket, key));
        reply(socket, *canned, found);
        ++answered;
    }
    return answered;
}

void FakeWeb::clearAnswers()
{
    // The log, byte counts and held requests stay.
    m_answers.clear();
    m_refusedHosts.clear();
}

QList<FakeWeb::Request> FakeWeb::requests(const QString& host) const
{
    // An empty host returns the whole log.
    if (host.isEmpty())
        return m_log;
    QList<Request> out;
    for (const Request& r : m_log) {
        if (r.host == host.toLower())
            out.append(r);
    }
    return out;
}

qint64 FakeWeb::bytesSent(const QString& host, const QString& path) const
{
    // 0 for a key that never sent anything. The path must match the key used, including any query.
    return m_sent.value(keyOf(host, path));
}

void FakeWeb::incomingConnection(qintptr descriptor)
{
    // The server owns the socket. bytesWritten covers plain replies and encryptedBytesWritten
    // covers tunnels; both refill an endless stream.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_conns.insert(socket, Conn());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { feedEndless(socket); });
    connect(socket, &QSslSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_conns.remove(socket);
        // Held entries for a closed socket are dropped so release() never writes to it.
        m_held.removeIf([socket](const auto& h) { return h.first == socket; });
        socket->deleteLater();
    });
}

void FakeWeb::onReadable(QSslSocket* socket)
{
    auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    it->buffer += socket->readAll();
    // Waits for the blank line ending the head, then for Content-Length bytes of body (0 when the
    // header is missing or not a number). The consumed bytes are removed from the buffer.
    const int end = it->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (it->buffer.size() > kMaxHead)
            socket->abort();
        return;
    }
    const QByteArray head = it->buffer.left(end);
    QHash<QByteArray, QByteArray> headers;
    parseHead(head, &headers);
    const qint64 length = headers.value("content-length").toLongLong();
    if (it->buffer.size() < end + 4 + length)
        return;
    const QByteArray body = it->buffer.mid(end + 4, length);
    it->buffer.remove(0, end + 4 + length);
    if (head.startsWith("CONNECT ")) {
        handleConnect(socket, head);
        return;
    }
    handleRequest(socket, head, body);
}

bool FakeWeb::handleConnect(QSslSocket* socket, const QByteArray& head)
{
    QHash<QByteArray, QByteArray> headers;
    const QList<QByteArray> words = parseHead(head, &headers);
    // The target is "host:port"; only the lowercased host is kept.
    const QString host = QString::fromLatin1(words.value(1)).section(QLatin1Char(':'), 0, 0).toLower();
    bool known = false;
    for (auto it = m_answers.cbegin(); it != m_answers.cend() && !known; ++it)
        known = it.key().startsWith(host + QLatin1Char('|'));
    // Unknown or refused hosts are logged as a CONNECT and get a 502 before the close.
    if (!known || m_refusedHosts.contains(host)) {
        m_log.append(Request{"CONNECT", QStringLiteral("https"), host, {}, headers, {}});
        emit requestReceived(m_log.last());
        socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return false;
    }
    Conn& conn = m_conns[socket];
    conn.tunnel = true;
    conn.tunnelHost = host;
    socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(m_certificate));
    config.setPrivateKey(QSslKey(m_key, QSsl::Rsa));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Offering only http/1.1 keeps clients from switching the tunnel to HTTP/2, which this server
    // does not speak.
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    socket->setSslConfiguration(config);
    socket->startServerEncryption();
    return true;
}

void FakeWeb::handleRequest(QSslSocket* socket, const QByteArray& head, const QByteArray& body)
{
    // operator[] would insert an empty Conn for an unknown socket, which reads as a non-tunnel.
    const Conn& conn = m_conns[socket];
    Request request;
    const QList<QByteArray> words = parseHead(head, &request.headers);
    request.method = words.value(0);
    request.body = body;
    const QString target = QString::fromLatin1(words.value(1));
    if (conn.tunnel) {
        request.scheme = QStringLiteral("https");
        request.host = conn.tunnelHost;
        request.path = target;
    } else if (target.startsWith(QLatin1Char('/'))) {
        // Asked directly, as a web server.
        request.scheme = QStringLiteral("http");
        request.host = QString::fromLatin1(request.header("host")).section(QLatin1Char(':'), 0, 0).toLower();
        request.path = target;
    } else {
        // A plain request to a proxy names the whole address.
        const QUrl url(target);
        request.scheme = url.scheme();
        request.host = url.host().toLower();
        request.path = url.path(QUrl::FullyEncoded)
            + (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyEncoded) : QString());
    }
    m_log.append(request);
    emit requestReceived(request);

    QString key;
    const Canned* canned = find(request.host, request.path, &key);
    if (!canned) {
        // An unmatched request gets a 404 whose bytes count under the query-less key.
        reply(socket, Canned{Body, 404, "not found", "text/plain"}, key);
        return;
    }
    if (canned->kind == Held) {
        // Held requests keep their own key, not the matched one, so release() can redo the lookup.
        m_held.append(qMakePair(socket, keyOf(request.host, request.path)));
        return;
    }
    reply(socket, *canned, key);
}

const FakeWeb::Canned* FakeWeb::find(const QString& host, const QString& path, QString* key) const
{
    *key = keyOf(host, path);
    auto it = m_answers.constFind(*key);
    if (it == m_answers.cend()) {
        *key = keyOf(host, path.section(QLatin1Char('?'), 0, 0));
        it = m_answers.constFind(*key);
    }
    return it == m_answers.cend() ? nullptr : &*it;
}

void FakeWeb::reply(QSslSocket* socket, const Canned& canned, const QString& key)
{
    if (canned.kind == Refused) {
        socket->abort();
        return;
    }
    // Every reply closes the connection, so a reply's end is marked by the close when no length is
    // sent.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(canned.status) + ' ' + reason(canned.status)
        + "\r\nContent-Type: " + canned.contentType + "\r\nConnection: close\r\n";
    if (canned.kind == Endless) {
        socket->write(head + "\r\n");
        Conn& conn = m_conns[socket];
        conn.endlessKey = key;
        // With no chunk given, the stream is 64 KiB blocks of zero bytes.
        conn.endlessChunk = canned.body.isEmpty() ? QByteArray(64 * 1024, '\0') : canned.body;
        feedEndless(socket);
        return;
    }
    if (canned.kind == Drip) {
        socket->write(head + "\r\n");
        startDrip(socket, canned.interval, key);
        return;
    }
    if (canned.kind == Chunked || canned.kind == Unsized) {
        socket->write(head + (canned.kind == Chunked ? "Transfer-Encoding: chunked\r\n" : "") + "\r\n");
        sendUnsized(socket, canned, key);
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(canned.body.size()) + "\r\n\r\n" + canned.body);
    // disconnectFromHost waits until the written data is flushed before closing.
    m_sent[key] += canned.body.size();
    socket->disconnectFromHost();
}

// The body in slices (chunks when chunked): at once, or every 100 ms what
// the rate allows since the first byte (a late timer sends more), then the
// last chunk and the close.
void FakeWeb::sendUnsized(QSslSocket* socket, const Canned& canned, const QString& key)
{
    const bool chunked = canned.kind == Chunked;
    const auto send = [this, socket, chunked, key](const QByteArray& part) {
        socket->write(chunked ? QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n" : part);
        m_sent[key] += part.size();
    };
    const auto finish = [socket, chunked] {
        if (chunked)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    };
    // Here `interval` is bytes per second. 0 or less sends everything at once in 16 KiB slices.
    if (canned.interval <= 0) {
        constexpr int kSlice = 16 * 1024;
        for (qsizetype at = 0; at < canned.body.size(); at += kSlice)
            send(canned.body.mid(at, kSlice));
        finish();
        return;
    }
    // The timer is a child of the socket, so it stops and goes away with it.
    auto* timer = new QTimer(socket);
    QElapsedTimer clock;
    clock.start();
    const auto tick = [timer, send, finish, body = canned.body, rate = canned.interval, head = canned.head, clock,
                       at = qsizetype(0)]() mutable {
        // The amount due is the head, plus what the rate allows for the elapsed time, plus a tenth
        // of a second ahead, capped at the body size. With rate 10000, head 0 and 250 ms elapsed,
        // 0 + 2500 + 1000 = 3500 bytes are due.
        const qsizetype due = qMin(body.size(), head + qsizetype(clock.elapsed() * rate / 1000) + rate / 10);
        if (due > at)
            send(body.mid(at, due - at));
        at = qMax(at, due);
        if (at < body.size())
            return;
        timer->stop();
        finish();
    };
    connect(timer, &QTimer::timeout, socket, tick);
    timer->start(100);
}

void FakeWeb::feedEndless(QSslSocket* socket)
{
    auto it = m_conns.find(socket);
    if (it == m_conns.end() || it->endlessKey.isEmpty())
        return;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Counts both plain and encrypted pending bytes. The write signals call this again after each
    // write, so the stream lasts as long as the client reads.
    while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < kEndlessLow) {
        socket->write(it->endlessChunk);
        m_sent[it->endlessKey] += it->endlessChunk.size();
    }
}

// Sends one space per interval with no end of its own; it stops only when the socket goes away.
void FakeWeb::startDrip(QSslSocket* socket, int intervalMs, const QString& key)
{
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket, key] {
        socket->write(" ");
        ++m_sent[key];
    });
    timer->start(intervalMs);
}
