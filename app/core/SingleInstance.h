#pragma once
// One running copy per user: a lock file named after the guard in the user's runtime folder,
// and a local socket beside it through which a second copy asks the first to restore and raise
// its main window (handing over the files it was started with), then ends with exit code 0.
// Thread: the interface thread; requests arrive through the event loop.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

namespace clipmoth::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The guard's name, the same for every copy of this program.
    static constexpr const char* kGuardName = "Vantrel Disclark";

    // runtimeFolder: where the lock and the socket live; empty = the user's runtime folder
    // ($XDG_RUNTIME_DIR, else a private folder of the user's).
    explicit SingleInstance(QString runtimeFolder = {}, QString guardName = kGuardName,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. False when another copy holds it (a stale lock of a crashed copy is taken over).
    bool claim();

    // First copy: accepts requests from later copies. False when the socket cannot be opened.
    bool listen();

    // Second copy: asks the first to come to the front and take the files (absolute paths).
    // Waits at most timeoutMs for a copy that is still starting; false when none answered.
    bool handOver(const QStringList& files, int timeoutMs = 3000);

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A later copy asked for the window to come to the front, with the files it was given.
    void raiseRequested(const QStringList& files);

private:
    void readRequest(class QLocalSocket* socket);

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// Requests are one line "raise", then one absolute path per line, then an empty line.
// Parses a request; false when it is not one.
bool ParseRaiseRequest(const QByteArray& data, QStringList& files);
QByteArray MakeRaiseRequest(const QStringList& files);

} // namespace clipmoth::app
