#pragma once
// The desktop services the converter asks for over D-Bus: showing a file in the file manager,
// powering the machine off or restarting it through logind, and desktop notifications. The
// connections are passed in so tests can point them at a private bus; the power fallback
// (`systemctl`) is a call the owner supplies for the same reason.
// Thread: the thread that created the QCoreApplication; calls block for at most kCallTimeoutMs.
#include <QDBusConnection>

#include <functional>
#include <string>
#include <vector>

namespace clipmoth::app {

class DesktopBus {
public:
    // Runs a program with arguments, detached; true when it started.
    using Runner = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

    static constexpr int kCallTimeoutMs = 3000;

    // session: the bus with the file manager and the notification service; system: the bus
    // with logind. runner: the power fallback; empty starts the program detached.
    DesktopBus(QDBusConnection session, QDBusConnection system, Runner runner = {});
    // The user's session bus and the system bus.
    static DesktopBus standard();

    // org.freedesktop.FileManager1.ShowItems with the file's URI; false when no file manager
    // answered (the caller then opens the folder).
    bool showItem(const std::string& path) const;

    // logind's Reboot or PowerOff, not interactive; when logind refuses or is absent,
    // `systemctl reboot` / `systemctl poweroff`. True when either was accepted.
    bool requestPower(bool restart) const;

    // org.freedesktop.Notifications.Notify; false when no notification service runs.
    bool notify(const std::string& summary, const std::string& body) const;

private:
    QDBusConnection m_session;
    QDBusConnection m_system;
    Runner m_runner;
};

} // namespace clipmoth::app
