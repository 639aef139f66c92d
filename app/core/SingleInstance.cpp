/*
 * Lets one copy hold a lock file while later copies pass it their file paths over a local socket.
 * claim() comes first: the copy that gets the lock may listen(), another one uses handOver(). On
 * the receiving side readRequest() gathers bytes until the closing empty line, has
 * ParseRaiseRequest() check them, answers with one byte and emits raiseRequested().
 */
#include "app/core/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace clipmoth::app {

namespace {
// A request larger than this is not one of ours.
constexpr qsizetype kMaxRequest = 4 * 1024 * 1024;
constexpr char kAck = '+';
constexpr int kReadWaitMs = 2000;

QString defaultRuntimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}
} // namespace

QByteArray MakeRaiseRequest(const QStringList& files) {
    QByteArray out = "raise\n";
    for (const QString& f : files) {
        if (f.contains(QLatin1Char('\n')) || f.isEmpty()) continue; // cannot travel in a line
        out += f.toUtf8() + '\n';
    }
    out += '\n';
    return out;
}

bool ParseRaiseRequest(const QByteArray& data, QStringList& files) {
    files.clear();
    if (!data.startsWith("raise\n") || !data.endsWith("\n\n")) return false;
    // Drops the 6 bytes of the "raise" line and the 2 closing newlines. Without files the request
    // has 7 bytes, the length becomes -1, and mid() returns the rest, a lone newline whose empty
    // lines are skipped.
    const QList<QByteArray> lines = data.mid(6, data.size() - 8).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const QString path = QString::fromUtf8(line);
        // One relative path rejects the whole request; files may then already hold earlier paths,
        // so it counts only when the result is true.
        if (!QFileInfo(path).isAbsolute()) return false;
        files << path;
    }
    return true;
}

SingleInstance::SingleInstance(QString runtimeFolder, QString guardName, QObject* parent)
    : QObject(parent), m_folder(runtimeFolder.isEmpty() ? defaultRuntimeFolder() : std::move(runtimeFolder)),
      m_name(std::move(guardName)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::lockPath() const {
    return QDir(m_folder).filePath(m_name + QStringLiteral(".lock"));
}
QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

bool SingleInstance::claim() {
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    if (m_lock->tryLock(0)) return true;
    m_lock.reset();
    return false;
}

bool SingleInstance::listen() {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind belongs to a copy that has ended.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) return false;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] { readRequest(s); });
        }
    });
    return true;
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    // A request can arrive in pieces, so the socket's property keeps what came before.
    QByteArray data = socket->property("request").toByteArray() + socket->readAll();
    if (data.size() > kMaxRequest) {
        socket->abort();
        return;
    }
    socket->setProperty("request", data);
    if (!data.endsWith("\n\n")) return; // more to come
    QStringList files;
    if (!ParseRaiseRequest(data, files)) {
        socket->abort();
        return;
    }
    // Sent before the signal, so the other copy's wait does not depend on how long the connected
    // slots take.
    socket->write(QByteArray(1, kAck));
    socket->flush();
    emit raiseRequested(files);
}

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) {
    // Limits the connecting only, and is tested after a failed try, so even a timeout of 0 makes
    // one attempt.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(200)) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(100); // the first copy may still be starting
    }
    socket.write(MakeRaiseRequest(files));
    if (!socket.waitForBytesWritten(kReadWaitMs)) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kReadWaitMs)) return false;
    }
    return socket.read(1) == QByteArray(1, kAck);
}

} // namespace clipmoth::app
