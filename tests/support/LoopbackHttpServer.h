#pragma once
// A small HTTP server on 127.0.0.1 for the download tests, on a thread of its
// own. Each path answers in one of a few ways: a whole body, a redirect, an
// error status, a body that stalls, a body cut short, a body without a
// length, or a body that trickles in a byte at a time. It records every path
// asked for and stops with the test.

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

struct HttpAnswer {
    enum Kind { Whole, Status, Redirect, Stall, Cut, NoLength, ClaimHuge, Trickle };
    Kind kind = Whole;
    QByteArray body;
    int status = 200;
    QByteArray location = {};  // Redirect
    int trickleMs = 0;         // Trickle: the whole length announced, then a byte this often
};

class LoopbackHttpServer : public QThread {
  public:
    LoopbackHttpServer() {
        start();
        // The port is handed over through an atomic and the routes guarded by a
        // std::mutex, so the thread sanitizer sees the order (Qt's own
        // primitives are not instrumented).
        port_.wait(0);
    }
    ~LoopbackHttpServer() override {
        quit();
        wait(10000);
    }

    void Route(const QByteArray& path, HttpAnswer answer) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(answer);
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_.load()) + path;
    }
    QStringList Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    quint16 Port() const { return port_.load(); }
    // The bytes of trickled bodies sent so far, over all requests.
    int Trickled() const { return trickled_.load(); }

  protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        const quint16 port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) Serve(socket);
        });
        port_.store(port);
        port_.notify_all();
        exec();
    }

  private:
    void Serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            Answer(socket, words.size() > 1 ? words[1] : QByteArray("/"));
        });
    }

    void Answer(QTcpSocket* socket, const QByteArray& path) {
        HttpAnswer a;
        bool found = false;
        {
            std::lock_guard lock(mutex_);
            requests_.append(QString::fromLatin1(path));
            const auto it = routes_.find(path);
            if (it != routes_.end()) {
                a = it->second;
                found = true;
            }
        }
        if (!found) a = {HttpAnswer::Status, "no such file", 404, {}};
        auto head = [&](int status, const char* reason, qint64 length) {
            QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
            if (length >= 0) h += "Content-Length: " + QByteArray::number(length) + "\r\n";
            if (!a.location.isEmpty()) h += "Location: " + a.location + "\r\n";
            return h + "Connection: close\r\n\r\n";
        };
        auto closeWhenWritten = [socket] {
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
            });
        };
        switch (a.kind) {
            case HttpAnswer::Whole:
                socket->write(head(200, "OK", a.body.size()) + a.body);
                closeWhenWritten();
                break;
            case HttpAnswer::Status:
                socket->write(head(a.status, "Error", a.body.size()) + a.body);
                closeWhenWritten();
                break;
            case HttpAnswer::Redirect:
                socket->write(head(302, "Found", 0));
                closeWhenWritten();
                break;
            case HttpAnswer::Stall:  // a part of the body, then silence with the line open
                socket->write(head(200, "OK", a.body.size() * 4) + a.body);
                break;
            case HttpAnswer::Cut:  // a part of the body, then the line closes
                socket->write(head(200, "OK", a.body.size() * 4) + a.body);
                closeWhenWritten();
                break;
            case HttpAnswer::NoLength:  // the body ends when the line closes
                socket->write(head(200, "OK", -1) + a.body);
                closeWhenWritten();
                break;
            case HttpAnswer::Trickle: {
                socket->write(head(200, "OK", a.body.size()));
                auto* timer = new QTimer(socket);
                auto sent = std::make_shared<qsizetype>(0);
                const QByteArray body = a.body;
                QObject::connect(timer, &QTimer::timeout, socket,
                                 [this, socket, timer, sent, body] {
                                     if (*sent >= body.size()) {
                                         timer->stop();
                                         socket->disconnectFromHost();
                                         return;
                                     }
                                     socket->write(body.mid((*sent)++, 1));
                                     trickled_.fetch_add(1);
                                 });
                QObject::connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
                timer->start(a.trickleMs);
                break;
            }
            case HttpAnswer::ClaimHuge:
                socket->write(head(200, "OK", 17 * 1024 * 1024) + a.body);
                break;
        }
    }

    mutable std::mutex mutex_;
    std::map<QByteArray, HttpAnswer> routes_;
    QStringList requests_;
    std::atomic<quint16> port_{0};
    std::atomic<int> trickled_{0};
};
