#include "platform/QtComm.h"

#include <QByteArray>
#include <QSemaphore>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// True when the other end of the open port has hung up (the master of a
// pseudo-terminal closed, a USB adapter went away): from then on the port
// always looks readable and every read gives nothing.
bool HungUp(QSerialPort& port) {
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    (void)port;
    return false;
#endif
}

}  // namespace

SerialWorker::SerialWorker(std::atomic<bool>& open, ReceiveSlot& receive, SendQueue& send,
                           std::function<void()> reportGone)
    : open_(open), receive_(receive), send_(send), reportGone_(std::move(reportGone)) {}

bool SerialWorker::Open(const QString& name, qint32 baudRate, SerialOpenError* error,
                        QString* errorText) {
    if (!port_) {
        port_ = new QSerialPort(this);
        connect(port_, &QSerialPort::readyRead, this, &SerialWorker::ReadAvailable);
        connect(port_, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError error) { OnError(error); });
    }
    if (port_->isOpen()) {  // one port at a time, like the component it replaces
        if (errorText) *errorText = QStringLiteral("another port is open");
        return false;
    }

    port_->setPortName(name);
    if (!port_->setBaudRate(baudRate)) return false;
    baudRate_ = std::max<qint32>(baudRate, 1);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        if (error) {
            switch (port_->error()) {
                case QSerialPort::DeviceNotFoundError:
                    *error = SerialOpenError::NotFound;
                    break;
                case QSerialPort::PermissionError:
                    *error = SerialOpenError::Permission;
                    break;
                default:
                    *error = SerialOpenError::Other;
                    break;
            }
        }
        if (errorText) *errorText = port_->errorString();
        port_->clearError();
        return false;
    }

    // Pseudo-terminals and some USB bridges have no modem lines; a refusal here
    // does not make the port unusable.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    {
        // Nothing meant for an earlier port goes to this one.
        std::lock_guard lock(send_.Lock);
        send_.Bytes.clear();
    }
    gone_ = false;
    open_.store(true);
    return true;
}

void SerialWorker::Close(bool flush) {
    open_.store(false);
    if (!port_ || !port_->isOpen() || closing_) return;
    closing_ = true;
    // Let the last queued frame (often a reset request) leave before closing.
    if (flush) Drain();
    {
        std::lock_guard lock(send_.Lock);
        send_.Bytes.clear();
    }
    if (flush && port_->bytesToWrite() > 0) port_->waitForBytesWritten(200);
    port_->close();
    closing_ = false;
}

void SerialWorker::Release() {
    Close();
    delete port_;
    port_ = nullptr;
}

void SerialWorker::Drain() {
    QByteArray bytes;
    {
        std::lock_guard lock(send_.Lock);
        bytes.swap(send_.Bytes);
        send_.DrainAsked = false;
    }
    if (bytes.isEmpty() || !port_ || !port_->isOpen()) return;
    port_->write(bytes);
    // QSerialPort only buffers until its next turn of the event loop; hand the
    // bytes to the system now (what the system cannot take yet follows later).
    port_->flush();
}

void SerialWorker::ReadAvailable() {
    if (!port_) return;
    char block[4096];
    for (;;) {
        const qint64 n = port_->read(block, sizeof block);
        if (n <= 0) break;
        awaited_ = 0;  // only what the last block leaves awaited counts
        Deliver(block, n);
    }
    // A frame's last byte that is answered at once: waking for it would add
    // tens of microseconds to every frame's answer. Each watch is bounded,
    // and so are the rounds.
    for (int round = 0; round < 4 && awaited_ > 0; ++round) {
        const qint64 n = ReadPromptly(block, sizeof block, std::exchange(awaited_, 0));
        if (n <= 0) break;
        Deliver(block, n);
    }
    awaited_ = 0;
}

void SerialWorker::Deliver(const char* block, qint64 length) {
    std::lock_guard lock(receive_.Lock);
    if (receive_.Handler)
        receive_.Handler(reinterpret_cast<const uint8_t*>(block), static_cast<size_t>(length));
}

qint64 SerialWorker::ReadPromptly(char* block, qint64 size, size_t count) {
#ifdef Q_OS_UNIX
    if (!port_->isOpen() || port_->bytesAvailable() > 0) return 0;
    // Twice the bytes' wire time (10 bits each) and a little more; a line that
    // has not delivered them by then is left to the event loop.
    const auto wire =
        std::chrono::microseconds(static_cast<int64_t>(count) * 10'000'000 / baudRate_);
    const auto limit = std::min<std::chrono::microseconds>(2 * wire + std::chrono::microseconds(50),
                                                           std::chrono::milliseconds(2));
    // The port's descriptor is non-blocking, and its own buffer is empty: what
    // is read here is the next data in order.
    const int fd = static_cast<int>(port_->handle());
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        // With the port's settings a read without data gives 0 at once.
        const ssize_t n = ::read(fd, block, static_cast<size_t>(size));
        if (n > 0) return n;
        // An error (a hang-up among them) is left to the port's own handling.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return 0;
    } while (std::chrono::steady_clock::now() < until);
#else
    (void)block;
    (void)size;
    (void)count;
#endif
    return 0;
}

void SerialWorker::OnError(int error) {
    // The device was unplugged, or the other end of a virtual port went away.
    // A hang-up shows as a read error (the read gives nothing) again and again
    // for as long as the port stays open: it is a lost device, not "nothing to
    // read". Nothing more can be read or written, and the search must be free to
    // open the port again. The port is closed once its own error handling has
    // returned.
    if (!port_ || !port_->isOpen() || closing_ || gone_) return;
    const bool lost =
        error == QSerialPort::ResourceError ||
        ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && HungUp(*port_));
    if (!lost) return;
    gone_ = true;
    open_.store(false);
    QMetaObject::invokeMethod(
        this, [this] { Close(false); }, Qt::QueuedConnection);
    if (reportGone_) reportGone_();
}

QtComm::QtComm() : diagnosis_(SystemPortDiagnosis()) {
    ioThread_.setObjectName(QStringLiteral("serial-io"));
    worker_ = new SerialWorker(open_, receive_, send_, [this] { ReportDeviceGone(); });
    worker_->moveToThread(&ioThread_);
    ioThread_.start();
}

QtComm::~QtComm() {
    Shutdown();
    delete worker_;
}

template <typename Fn>
void QtComm::RunOnIoThread(Fn&& fn) {
    if (QThread::currentThread() == &ioThread_) {
        fn();
        return;
    }
    std::lock_guard lock(controlLock_);
    if (shutDown_.load()) return;
    QMetaObject::invokeMethod(worker_, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

void QtComm::SetReceiveHandler(ReceiveHandler handler) {
    std::lock_guard lock(receive_.Lock);
    receive_.Handler = std::move(handler);
}

void QtComm::SetDeviceGoneHandler(DeviceGoneHandler handler) {
    std::lock_guard lock(goneLock_);
    goneHandler_ = std::move(handler);
}

void QtComm::ReportDeviceGone() {
    // Under the lock: once a new handler has been set, the old one is not running.
    std::lock_guard lock(goneLock_);
    if (goneHandler_) goneHandler_();
}

bool QtComm::OpenCommon(const std::string& comport, int32_t buadrate) {
    bool opened = false;
    bool tried = false;
    SerialOpenError error = SerialOpenError::Other;
    QString errorText;
    const QString name = QString::fromStdString(comport);
    RunOnIoThread([&] {
        tried = true;
        opened = worker_->Open(name, buadrate, &error, &errorText);
    });
    PortOpenCause cause;
    if (!opened) {
        PortDiagnosis diagnosis;
        {
            std::lock_guard lock(causeLock_);
            diagnosis = diagnosis_;
        }
        if (tried) {
            cause = DiagnosePortOpen(comport, error, errorText.toStdString(), diagnosis);
        } else {
            cause.Port = comport;
            cause.Fault = PortFault::Other;
            cause.Detail = "the serial component has been shut down";
        }
    }
    std::lock_guard lock(causeLock_);
    lastCause_ = cause;
    return opened;
}

PortOpenCause QtComm::LastOpenCause() const {
    std::lock_guard lock(causeLock_);
    return lastCause_;
}

void QtComm::SetPortDiagnosis(PortDiagnosis diagnosis) {
    std::lock_guard lock(causeLock_);
    diagnosis_ = std::move(diagnosis);
}

void QtComm::StopComm() {
    // Always through the I/O thread, also when the port already looks closed
    // (after a lost device): when this returns, no receive handler is running.
    RunOnIoThread([this] { worker_->Close(); });
}

bool QtComm::WriteCommData(const uint8_t* buffer, uint16_t count) {
    if (!open_.load() || count == 0 || buffer == nullptr) return false;
    // One queue for every thread keeps the bytes in the order they were given.
    const bool onIoThread = QThread::currentThread() == &ioThread_;
    bool askDrain = false;
    {
        std::lock_guard lock(send_.Lock);
        send_.Bytes.append(reinterpret_cast<const char*>(buffer), count);
        if (!onIoThread && !send_.DrainAsked) askDrain = send_.DrainAsked = true;
    }
    if (onIoThread) {
        // An answer from inside the receive handler goes out without waiting
        // for one more pass of the I/O thread's event loop.
        worker_->Drain();
    } else if (askDrain) {
        QMetaObject::invokeMethod(
            worker_, [w = worker_] { w->Drain(); }, Qt::QueuedConnection);
    }
    return true;
}

void QtComm::AwaitBytesPromptly(size_t count) {
    // Only the receive handler asks, on the I/O thread.
    if (QThread::currentThread() == &ioThread_) worker_->AwaitPromptly(count);
}

void QtComm::Shutdown(int timeoutMs) {
    {
        std::lock_guard lock(controlLock_);
        if (shutDown_.exchange(true)) return;
    }
    if (QThread::currentThread() == &ioThread_) {
        worker_->Release();
        ioThread_.quit();
    } else if (ioThread_.isRunning()) {
        QDeadlineTimer deadline(timeoutMs);
        auto released = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            worker_,
            [w = worker_, released] {
                w->Release();
                released->release();
            },
            Qt::QueuedConnection);
        released->tryAcquire(1, static_cast<int>(deadline.remainingTime()));
        ioThread_.quit();
        if (!ioThread_.wait(deadline)) {
            // A driver that hangs in close must not keep the program from ending.
            ioThread_.terminate();
            ioThread_.wait();
        }
    }
    open_.store(false);
}
