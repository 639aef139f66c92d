// The desktop services against a private bus that this test starts: a fake logind, a fake file
// manager and a fake notification service record what they were asked. The real buses are never
// touched, and the power fallback is a recorder, so nothing here can power the machine off.
#include "app/core/DesktopBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using clipmoth::app::DesktopBus;

// A private session bus for the test process.
class PrivateBus {
public:
    PrivateBus() {
        FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!p) return;
        char line[512];
        if (fgets(line, sizeof line, p)) m_address = trim(line);
        if (fgets(line, sizeof line, p)) m_pid = std::stoi(line);
        pclose(p);
    }
    ~PrivateBus() {
        if (m_pid > 0) kill(m_pid, SIGTERM);
    }
    const std::string& address() const { return m_address; }

private:
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    std::string m_address;
    int m_pid = -1;
};

// Answers every call on its path with an empty reply and records the member names.
class Recorder : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            QMutexLocker lock(&m_mutex);
            m_calls << message.interface() + "." + message.member() + "(" + argsText(message) + ")";
        }
        QDBusMessage reply = message.createReply();
        if (message.member() == "Notify") reply << 7u;
        connection.send(reply);
        return true;
    }
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    static QString argsText(const QDBusMessage& m) {
        QStringList parts;
        for (const QVariant& v : m.arguments()) {
            if (v.typeId() == QMetaType::QStringList)
                parts << v.toStringList().join(",");
            else if (v.canConvert<QString>())
                parts << v.toString();
            else
                parts << "?";
        }
        return parts.join(";");
    }
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// The fake services live on their own connection and thread, so the blocking calls of the code
// under test can be answered.
class FakeServices {
public:
    FakeServices(const std::string& address, const QStringList& services) {
        m_thread.start();
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), "fake-services"));
        for (const QString& s : services)
            m_bus->registerService(s);
        m_recorder.moveToThread(&m_thread);
        m_bus->registerVirtualObject("/org/freedesktop/login1", &m_recorder);
        m_bus->registerVirtualObject("/org/freedesktop/FileManager1", &m_recorder);
        m_bus->registerVirtualObject("/org/freedesktop/Notifications", &m_recorder);
    }
    ~FakeServices() {
        m_bus->unregisterObject("/org/freedesktop/login1");
        m_bus->unregisterObject("/org/freedesktop/FileManager1");
        m_bus->unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("fake-services");
        m_thread.quit();
        m_thread.wait();
    }
    QStringList calls() const { return m_recorder.calls(); }

private:
    QThread m_thread;
    Recorder m_recorder;
    std::unique_ptr<QDBusConnection> m_bus;
};

class DesktopBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "desktop-bus-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    DesktopBus busWith(const std::string& address, std::vector<std::string>* ran) {
        QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address), "client");
        return DesktopBus(client, client,
                          [ran](const std::string& program, const std::vector<std::string>& args) {
                              std::string line = program;
                              for (const auto& a : args)
                                  line += " " + a;
                              ran->push_back(line);
                              return true;
                          });
    }

    PrivateBus m_bus;
};

TEST_F(DesktopBusTest, PowerRequestsReachLogindWithoutFallback) {
    ASSERT_FALSE(m_bus.address().empty()) << "dbus-daemon did not start";
    FakeServices fake(m_bus.address(), {"org.freedesktop.login1"});
    std::vector<std::string> ran;
    DesktopBus desktop = busWith(m_bus.address(), &ran);

    EXPECT_TRUE(desktop.requestPower(false));
    EXPECT_TRUE(desktop.requestPower(true));
    EXPECT_EQ(fake.calls(), (QStringList{"org.freedesktop.login1.Manager.PowerOff(false)",
                                         "org.freedesktop.login1.Manager.Reboot(false)"}));
    EXPECT_TRUE(ran.empty());
}

TEST_F(DesktopBusTest, WithoutLogindThePowerRequestFallsBackToSystemctl) {
    ASSERT_FALSE(m_bus.address().empty()) << "dbus-daemon did not start";
    std::vector<std::string> ran;
    DesktopBus desktop = busWith(m_bus.address(), &ran);

    EXPECT_TRUE(desktop.requestPower(true));
    EXPECT_TRUE(desktop.requestPower(false));
    EXPECT_EQ(ran, (std::vector<std::string>{"systemctl reboot", "systemctl poweroff"}));
}

TEST_F(DesktopBusTest, ShowItemAndNotifyAnswerWhetherAServiceListened) {
    ASSERT_FALSE(m_bus.address().empty()) << "dbus-daemon did not start";
    std::vector<std::string> ran;
    DesktopBus desktop = busWith(m_bus.address(), &ran);
    // Nobody listens yet: the caller falls back to opening the folder, and no notice shows.
    EXPECT_FALSE(desktop.showItem("/tmp/out dir/a.mp4"));
    EXPECT_FALSE(desktop.notify("Conversion finished", "2 files converted."));

    FakeServices fake(m_bus.address(), {"org.freedesktop.FileManager1", "org.freedesktop.Notifications"});
    EXPECT_TRUE(desktop.showItem("/tmp/out dir/a.mp4"));
    EXPECT_TRUE(desktop.notify("Conversion finished", "2 files converted."));
    QStringList calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "org.freedesktop.FileManager1.ShowItems(file:///tmp/out%20dir/a.mp4;)");
    EXPECT_TRUE(
        calls[1].startsWith("org.freedesktop.Notifications.Notify(Clipmoth;0;clipmoth;Conversion finished;"
                            "2 files converted.;"))
        << calls[1].toStdString();
}

} // namespace
