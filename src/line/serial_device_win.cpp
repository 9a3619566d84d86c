// A serial port on Windows: \\.\COMn, read by a thread of its own.
//
// The reader blocks in ReadFile with COMMTIMEOUTS {0, 0, kReadPollMs}: the read ends when the
// requested bytes have arrived, or after kReadPollMs with what has arrived (often nothing). It
// requests the bytes still missing to reach the read wake threshold, so that one read ends with
// a whole reply, as VMIN does on Linux. The handle is overlapped although the reader waits on
// each read: on a handle opened for synchronous I/O, Windows runs one operation at a time, and a
// write from the event loop's thread would wait for the reader's read to end. WaitCommEvent is
// not used: Wine cancels it at once on a pseudo-terminal, where the tests run.
//
// A pulled adapter shows as a failure of ReadFile, WriteFile or ClearCommError (drivers differ
// in the error: 5, 6, 22, 31, 121, 995, 1167, 1617...). Some drivers give no error and reads
// only time out; the exchange layer reports that as silence.

#include "serial_device.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <windows.h>

namespace line {

namespace {

constexpr DWORD kReadPollMs = 50;
constexpr DWORD kWriteTimeoutMs = 1000;
constexpr int kMostInOneRead = 4096;

QString systemText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0,
                                     nullptr);
    QString words = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
    if (text)
        ::LocalFree(text);
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    return words.isEmpty() ? QStringLiteral("Windows error %1").arg(error)
                           : QStringLiteral("%1 (Windows error %2)").arg(words).arg(error);
}

// "COM5" is opened as \\.\COM5, the only form that reaches COM10 and above.
std::wstring systemPathOf(const QString &device)
{
    const QString path = device.startsWith(QLatin1String("\\\\")) ? device
                                                                     : QStringLiteral("\\\\.\\") + device;
    return path.toStdWString();
}

bool configure(HANDLE handle, int baud, DWORD *error)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        *error = ::GetLastError();
        return false;
    }
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // DTR and RTS are turned on and left on: some adapters power their RS-485 driver from them,
    // and toggling RTS is the adapter's job, never ours.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(handle, &dcb)) {
        *error = ::GetLastError();
        return false;
    }
    return true;
}

class WinSerialDevice final : public SerialDevice
{
public:
    // readDone and writeDone are manual-reset events, made by the caller; the device owns
    // them from here on.
    // The port's settings from before the open, set again on close.
    struct Restore
    {
        bool known = false;
        DCB dcb{};
        COMMTIMEOUTS timeouts{};
    };

    WinSerialDevice(HANDLE handle, HANDLE readDone, HANDLE writeDone, const Restore &restore,
                    Events events, QObject *context)
        : m_handle(handle)
        , m_events(std::move(events))
        , m_relay(new QObject)
        , m_readDone(readDone)
        , m_writeDone(writeDone)
        , m_restore(restore)
    {
        m_relay->moveToThread(context->thread());
        m_reader = std::thread([this] { readLoop(); });
    }

    ~WinSerialDevice() override
    {
        m_alive.reset(); // reports still queued will find this device gone
        release();
    }

    bool setBaudRate(int baud) override
    {
        DWORD error = 0;
        return m_handle != INVALID_HANDLE_VALUE && configure(m_handle, baud, &error);
    }

    qint64 write(const QByteArray &bytes) override
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return -1;
        OVERLAPPED ov{};
        ov.hEvent = m_writeDone;
        ::ResetEvent(m_writeDone);
        DWORD written = 0;
        BOOL ok = ::WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &written, &ov);
        DWORD error = ok ? 0 : ::GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            ok = ::GetOverlappedResult(m_handle, &ov, &written, TRUE);
            error = ok ? 0 : ::GetLastError();
        }
        if (!ok) {
            failLater(systemText(error));
            return -1;
        }
        return qint64(written);
    }

    QByteArray readAll() override
    {
        std::lock_guard lock(m_mutex);
        m_target = std::max(0, m_target - int(m_received.size()));
        return std::exchange(m_received, {});
    }

    qint64 bytesAvailable() const override
    {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }

    // Also discards what the reader holds or is reading: its read is cancelled and the system's
    // buffer purged while it waits, so no byte from before the discard is delivered after it.
    void discardInput() override
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        std::unique_lock lock(m_mutex);
        m_received.clear();
        m_target = 0;
        // Between exchanges the reader waits for a single byte. While that read is pending, no
        // byte has arrived (one would have ended it), so the system's buffer is empty as well.
        // Cancelling the read and purging would only cost time: under Wine, more than a
        // millisecond per exchange.
        if (m_reading && m_readingFor == 1 && !HasOverlappedIoCompleted(&m_readOv))
            return;
        ++m_epoch;
        holdReader(lock);
        ::PurgeComm(m_handle, PURGE_RXCLEAR);
        m_held = false;
        lock.unlock();
        m_changed.notify_all();
    }

    void setReadWakeThreshold(int bytes) override
    {
        std::unique_lock lock(m_mutex);
        m_target = std::clamp(bytes, 1, kMostInOneRead);
        // A pending read for more bytes than are now wanted would wait past the end of the
        // reply, so it is restarted.
        if (m_reading && m_readingFor > m_target - int(m_received.size())) {
            holdReader(lock);
            m_held = false;
            lock.unlock();
            m_changed.notify_all();
        }
    }

private:
    // Cancels the reader's read and waits until the reader stops (the lock is held except
    // during the wait). The caller resumes the reader afterwards.
    void holdReader(std::unique_lock<std::mutex> &lock)
    {
        m_held = true;
        if (m_reading)
            ::CancelIoEx(m_handle, &m_readOv);
        m_changed.wait_for(lock, std::chrono::milliseconds(500), [this] { return !m_reading; });
    }

    void readLoop()
    {
        char buffer[kMostInOneRead];
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_held || m_stopping; });
            if (m_stopping)
                return;
            const int want = std::clamp(m_target - int(m_received.size()), 1, kMostInOneRead);
            const quint64 epoch = m_epoch;
            m_readOv = OVERLAPPED{};
            m_readOv.hEvent = m_readDone;
            ::ResetEvent(m_readDone);
            m_reading = true;
            m_readingFor = want;
            lock.unlock();

            DWORD got = 0;
            BOOL ok = ::ReadFile(m_handle, buffer, DWORD(want), &got, &m_readOv);
            DWORD error = ok ? 0 : ::GetLastError();
            if (!ok && error == ERROR_IO_PENDING) {
                // A hold or stop may have come between the unlock and ReadFile. Its CancelIoEx
                // then found no read to cancel, so the reader cancels its own read here. The
                // flags are read under the lock: either the other thread's cancel came after
                // ReadFile, or this check sees its flag.
                lock.lock();
                if (m_held || m_stopping)
                    ::CancelIoEx(m_handle, &m_readOv);
                lock.unlock();
                ok = ::GetOverlappedResult(m_handle, &m_readOv, &got, TRUE);
                error = ok ? 0 : ::GetLastError();
            }
            // A read that times out is not a failure: Windows completes it successfully with the
            // bytes received, Wine with ERROR_TIMEOUT (STATUS_TIMEOUT) and the bytes received.
            if (!ok && error == ERROR_TIMEOUT) {
                ok = TRUE;
                error = 0;
            }
            COMSTAT status{};
            DWORD lineErrors = 0;
            DWORD clearError = 0;
            if (ok && got == 0 && !::ClearCommError(m_handle, &lineErrors, &status))
                clearError = ::GetLastError(); // a time-out: checks the port is still there

            lock.lock();
            m_reading = false;
            const bool ours = m_held || m_stopping; // a read we ended ourselves
            if (got > 0 && epoch == m_epoch) {
                m_received.append(buffer, int(got));
                if (!m_notifying) {
                    m_notifying = true;
                    report([this] { onArrived(); });
                }
            }
            lock.unlock();
            m_changed.notify_all();
            const DWORD failure = !ok ? error : clearError;
            if (failure != 0 && !(ours && failure == ERROR_OPERATION_ABORTED)) {
                if (m_stopping)
                    return;
                const QString reason = systemText(failure);
                report([this, reason] { fail(reason); });
                return;
            }
        }
    }

    // Runs `what` on the event loop's thread, unless this device has been deleted by then.
    template<typename What> void report(What what)
    {
        QMetaObject::invokeMethod(
            m_relay,
            [alive = std::weak_ptr<bool>(m_alive), what] {
                if (alive.lock())
                    what();
            },
            Qt::QueuedConnection);
    }

    void onArrived()
    {
        {
            std::lock_guard lock(m_mutex);
            m_notifying = false;
            if (m_received.isEmpty())
                return;
        }
        if (const auto arrived = m_events.bytesArrived)
            arrived(); // last: it may close and delete this device
    }

    // Handles the reader's failure on the event loop's thread: closes the device and reports
    // the reason once. The callback may delete this device.
    void fail(const QString &reason)
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        release();
        sayFailed(reason);
    }

    // A failure inside the caller's call (a write): the device closes now, and the failure is
    // reported later from the event loop. The report is queued before release() deletes the
    // relay, so it still reaches the relay.
    void failLater(const QString &reason)
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        report([this, reason] { sayFailed(reason); });
        release();
    }

    void sayFailed(const QString &reason)
    {
        if (m_failureSaid)
            return;
        m_failureSaid = true;
        if (const auto failed = m_events.failed)
            failed(reason); // last: it may delete this device
    }

    void release()
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (m_reading)
                ::CancelIoEx(m_handle, &m_readOv);
        }
        m_changed.notify_all();
        if (m_reader.joinable())
            m_reader.join();
        // Restores the port's settings from before the open. After a failure these calls fail
        // too, which does no harm.
        if (m_restore.known) {
            ::SetCommState(m_handle, &m_restore.dcb);
            ::SetCommTimeouts(m_handle, &m_restore.timeouts);
        }
        ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        ::CloseHandle(m_readDone);
        ::CloseHandle(m_writeDone);
        // Reports still queued find the device closed and do nothing (a failure is still
        // reported once). deleteLater() deletes the relay after they have run (this code may
        // run inside one of them).
        m_relay->deleteLater();
        m_relay = nullptr;
        m_received.clear();
    }

    HANDLE m_handle;
    Events m_events;
    QObject *m_relay; // lives on the event loop's thread: the reader's reports go through it
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    HANDLE m_readDone;
    HANDLE m_writeDone;
    Restore m_restore;
    std::thread m_reader;

    mutable std::mutex m_mutex; // guards all below
    std::condition_variable m_changed;
    QByteArray m_received; // read and not yet taken
    int m_target = 1;      // the reader requests the bytes missing to this size of m_received
    quint64 m_epoch = 0;   // counts discards: bytes of a read begun before one are dropped
    OVERLAPPED m_readOv{};
    bool m_reading = false;
    int m_readingFor = 0;
    bool m_held = false;
    bool m_stopping = false;
    bool m_notifying = false;
    bool m_failureSaid = false; // the event loop's thread only
};

} // namespace

std::unique_ptr<SerialDevice> openSerialDevice(const QString &device, int baud,
                                               SerialDevice::Events events, QObject *context,
                                               SerialOpenFailure *failure)
{
    const auto refuse = [&](SerialOpenFailure why) {
        if (failure)
            *failure = std::move(why);
        return nullptr;
    };
    const HANDLE handle = ::CreateFileW(systemPathOf(device).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return refuse(windowsOpenFailure(error, systemText(error)));
    }

    DWORD error = 0;
    // The settings to restore on close. A port that will not tell them (some virtual
    // drivers) is opened all the same, and nothing is restored.
    WinSerialDevice::Restore before;
    before.dcb.DCBlength = sizeof before.dcb;
    before.known = ::GetCommState(handle, &before.dcb) && ::GetCommTimeouts(handle, &before.timeouts);
    if (!configure(handle, baud, &error)) {
        ::CloseHandle(handle);
        return refuse({SerialOpenFailure::Kind::Other,
                       QStringLiteral("the port refuses %1 baud, 8N1 (%2)")
                           .arg(baud)
                           .arg(systemText(error))});
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadPollMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!::SetCommTimeouts(handle, &timeouts)) {
        error = ::GetLastError();
        ::CloseHandle(handle);
        return refuse({SerialOpenFailure::Kind::Other, systemText(error)});
    }
    ::SetupComm(handle, 4096, 4096);
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    const HANDLE readDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE writeDone = readDone ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (!readDone || !writeDone) {
        error = ::GetLastError();
        if (readDone)
            ::CloseHandle(readDone);
        ::CloseHandle(handle);
        return refuse({SerialOpenFailure::Kind::Other, systemText(error)});
    }
    return std::make_unique<WinSerialDevice>(handle, readDone, writeDone, before,
                                             std::move(events), context);
}

} // namespace line
