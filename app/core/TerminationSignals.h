#pragma once

#include <QObject>

class QSocketNotifier;

namespace clipmoth::app {

// Turns SIGTERM, SIGHUP and SIGINT (unless the program was started with it ignored) into a Qt
// signal on the interface thread, so a `kill`, a closed terminal or the end of the desktop session
// ends the program the ordinary way: running jobs stop and their unfinished files are removed.
// One instance at a time; the default actions come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool installed() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace clipmoth::app
