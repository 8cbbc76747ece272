#pragma once

// The process's resident memory as the kernel counts it, and its peak over a stretch of a test.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace test_support {

// A "VmRSS"-style line of /proc/self/status in bytes; -1 when it cannot be read.
inline qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name))
            continue;
        const QByteArray kb = line.mid(name.size()).trimmed().split(' ').value(0);
        bool ok = false;
        const qint64 value = kb.toLongLong(&ok);
        return ok ? value * 1024 : -1;
    }
    return -1;
}

// The resident memory of process `pid` in bytes, as /proc counts it; -1 when it cannot be read.
inline qint64 residentBytesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The peak resident memory from construction on, above what was resident then.
class PeakMemory {
public:
    PeakMemory() {
        // Writing 5 starts the kernel's peak afresh.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_baseline = statusBytes("VmRSS");
    }
    // False where the peak cannot be measured (the test then says so and skips the check).
    bool available() const { return m_reset && m_baseline >= 0; }
    qint64 growth() const { return statusBytes("VmHWM") - m_baseline; }

private:
    bool m_reset = false;
    qint64 m_baseline = -1;
};

} // namespace test_support
