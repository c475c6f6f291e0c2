#pragma once
// The serial component on Qt SerialPort. The QSerialPort lives on an I/O thread
// of its own: opening and closing are carried there with a blocking call, writes
// are copied into a send queue (written at once when made on that thread,
// otherwise by the I/O thread at its next turn), and every block read is handed
// to the receive handler on that thread, in the order it was read. A port error that means the
// device is gone (an unplugged adapter, a hang-up of the other end) closes the
// port and is reported to the device-gone handler, once per open. When the
// receive handler asks for the next bytes promptly (a frame's last byte that is
// answered at once), the I/O thread reads them by watching the port for about
// twice their wire time, instead of sleeping until the system wakes it.

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

#include "core/Comm.h"
#include "platform/PortDiagnosis.h"

class QSerialPort;

// The receive handler, set on the caller's thread and called on the I/O thread.
// Guarded by a lock of its own: the blocking open orders the two as well, but
// through Qt's primitives, which a thread checker cannot follow.
struct ReceiveSlot {
    std::mutex Lock;
    Comm::ReceiveHandler Handler;
};

// Bytes on their way to the port, in the order WriteCommData took them, from
// any thread. A write made on the I/O thread itself (an acknowledgement sent
// from inside the receive handler) takes everything waiting and writes it at
// once; one from another thread asks the I/O thread to do so.
struct SendQueue {
    std::mutex Lock;
    QByteArray Bytes;
    bool DrainAsked = false;  // a drain is queued to the I/O thread
};

// Owns the QSerialPort; every member runs on the I/O thread.
class SerialWorker : public QObject {
    Q_OBJECT
  public:
    SerialWorker(std::atomic<bool>& open, ReceiveSlot& receive, SendQueue& send,
                 std::function<void()> reportGone);

    // On failure error and errorText say how the serial library saw it.
    bool Open(const QString& name, qint32 baudRate, SerialOpenError* error = nullptr,
              QString* errorText = nullptr);
    void Close(bool flush = true);
    void Release();  // closes and deletes the port, before the thread ends
    // Writes whatever waits in the send queue, handing it to the system at once.
    void Drain();
    // From inside the receive handler: the next count bytes are awaited promptly.
    void AwaitPromptly(size_t count) { awaited_ = count; }

  private:
    void ReadAvailable();
    void Deliver(const char* block, qint64 length);
    // Reads what arrives within about the wire time of count bytes, watching the
    // port instead of sleeping; 0 when nothing came (the event loop takes over).
    qint64 ReadPromptly(char* block, qint64 size, size_t count);
    void OnError(int error);

    QSerialPort* port_ = nullptr;  // created on first use, on the I/O thread
    bool closing_ = false;
    bool gone_ = false;  // the device of the current open has been reported gone
    qint32 baudRate_ = 115200;
    size_t awaited_ = 0;  // bytes the receive handler asked to be read promptly
    std::atomic<bool>& open_;
    ReceiveSlot& receive_;
    SendQueue& send_;
    std::function<void()> reportGone_;
};

class QtComm : public Comm {
  public:
    QtComm();
    ~QtComm() override;
    QtComm(const QtComm&) = delete;
    QtComm& operator=(const QtComm&) = delete;

    void SetReceiveHandler(ReceiveHandler handler) override;
    void SetDeviceGoneHandler(DeviceGoneHandler handler) override;
    bool OpenCommon(const std::string& comport, int32_t buadrate) override;
    PortOpenCause LastOpenCause() const override;
    void StopComm() override;
    bool WriteCommData(const uint8_t* buffer, uint16_t count) override;
    void AwaitBytesPromptly(size_t count) override;

    // Closes the port and ends the I/O thread, waiting at most timeoutMs for it.
    // Later calls open nothing and write nothing.
    void Shutdown(int timeoutMs = 3000);

    // How the cause of a failed open is found out (the system's ways unless
    // replaced, e.g. by a test that plays a refusal the test user cannot get).
    void SetPortDiagnosis(PortDiagnosis diagnosis);

  private:
    // Runs fn on the I/O thread and waits for it (directly when already there).
    template <typename Fn>
    void RunOnIoThread(Fn&& fn);
    void ReportDeviceGone();

    ReceiveSlot receive_;
    SendQueue send_;
    std::mutex goneLock_;  // held while the device-gone handler runs or is replaced
    DeviceGoneHandler goneHandler_;
    std::atomic<bool> open_{false};
    std::atomic<bool> shutDown_{false};
    std::mutex controlLock_;  // one open or close at a time
    mutable std::mutex causeLock_;
    PortDiagnosis diagnosis_;  // guarded by causeLock_
    PortOpenCause lastCause_;  // guarded by causeLock_
    QThread ioThread_;
    SerialWorker* worker_ = nullptr;  // lives on ioThread_, deleted when it finishes
};
