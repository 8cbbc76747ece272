#pragma once

// What the network module and its loader share. Only virtual calls cross between them, so the module
// needs no symbol of the program.

#include "http.h"

namespace kit::net::engine {

class Events {
public:
    // The status and headers of the final answer came.
    virtual void headersReceived() = 0;
    // The request was handed to the network, whole.
    virtual void requestSent() = 0;
    virtual void readyRead() = 0;
    virtual void downloadProgress(qint64 received) = 0;
    virtual void finished() = 0;

protected:
    ~Events() = default;
};

class ReplyEngine {
public:
    virtual ~ReplyEngine() = default;
    virtual int status() const = 0;
    virtual Headers headers() const = 0;
    virtual bool isFinished() const = 0;
    virtual Failure failure() const = 0;
    virtual int failureCode() const = 0;
    virtual QString errorString() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual QByteArray readAll() = 0;
    virtual void setReadBufferSize(qint64 size) = 0;
    virtual void abort() = 0;
};

class ClientEngine {
public:
    virtual ~ClientEngine() = default;
    // `events` outlives the reply engine.
    virtual std::unique_ptr<ReplyEngine> send(const Request& request, Events* events) = 0;
};

// The module's one exported function.
using CreateClient = ClientEngine* (*)();
inline constexpr const char* createClientSymbol = "vorlin_net_create_client";

} // namespace kit::net::engine
