// SPDX-License-Identifier: MIT
// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus and writes each notification it receives as one line on
// standard output: summary, body, desktop entry and urgency, tab-separated.
// Prints "ready" once it owns the name.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class NotificationStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString& /*appName*/, uint /*replacesId*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& hints, int /*timeout*/) {
        std::printf("%s\t%s\t%s\t%d\n", summary.toUtf8().constData(), body.toUtf8().constData(),
                    hints.value(QStringLiteral("desktop-entry")).toString().toUtf8().constData(),
                    hints.value(QStringLiteral("urgency")).toInt());
        std::fflush(stdout);
        return ++m_lastId;
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    uint m_lastId = 0;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    NotificationStub stub;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &stub,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification stub: cannot own the name on the session bus\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "NotificationStub.moc"
