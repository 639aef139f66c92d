/*
 * Turns each desktop request into one D-Bus method call on the connection that carries the
 * service: session for the file manager and notifications, system for logind. The calls go through
 * callOk, which blocks for the reply and reduces it to true or false, so callers learn that a
 * request failed but not why. Only the power request has a second way, the runner.
 */
#include "app/core/DesktopBus.h"

#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace clipmoth::app {

namespace {

// Anything but a proper method return counts as failure, so an error reply, an absent service and
// a timeout look the same to the caller.
bool callOk(const QDBusConnection& bus, const QDBusMessage& msg) {
    if (!bus.isConnected()) return false;
    QDBusMessage reply = bus.call(msg, QDBus::Block, DesktopBus::kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args)
        list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

} // namespace

DesktopBus::DesktopBus(QDBusConnection session, QDBusConnection system, Runner runner)
    : m_session(std::move(session)), m_system(std::move(system)), m_runner(std::move(runner)) {
    // Filling in the default here lets requestPower call m_runner without testing it; calling an
    // empty std::function would throw.
    if (!m_runner) m_runner = startDetached;
}

DesktopBus DesktopBus::standard() {
    return DesktopBus(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

bool DesktopBus::showItem(const std::string& path) const {
    QDBusMessage msg =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    msg << QStringList{uri} << QString();
    return callOk(m_session, msg);
}

bool DesktopBus::requestPower(bool restart) const {
    QDBusMessage msg =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", restart ? "Reboot" : "PowerOff");
    msg << false; // not interactive: no polkit prompt
    if (callOk(m_system, msg)) return true;
    // True here means only that the program started; systemctl's own exit status is not seen.
    return m_runner("systemctl", {restart ? "reboot" : "poweroff"});
}

bool DesktopBus::notify(const std::string& summary, const std::string& body) const {
    QDBusMessage msg =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // Qt derives the D-Bus types from the C++ types, so order and types must match Notify's
    // signature: 0u (unsigned) replaces no earlier notification, and -1 leaves the display time to
    // the service.
    msg << QString("Clipmoth") << 0u << QString("clipmoth") << QString::fromStdString(summary)
        << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
    return callOk(m_session, msg);
}

} // namespace clipmoth::app
