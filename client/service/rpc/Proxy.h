#pragma once

#include "Channel.h"
#include "Message.h"

namespace rpc {

// Base of the generated-style proxies: one request per call over the composition's message and channel.
class Proxy
{
protected:
    Proxy(Message* message, Channel* channel, const char* library, const char* interfaceName);
    ~Proxy();

    // Starts the request of an operation; the caller then writes the in parameters.
    Message& beginCall(const char* operation);
    // Sends the request and reads the reply's envelope; the caller then reads "Result" and out parameters.
    void dispatch();

    Message* m_message;
    Channel* m_channel;
    QByteArray m_library;
    QByteArray m_interface;
};

// Server side of one interface: reads the parameters of the message's operation, calls the implementation
// and writes the reply into the same message.
class Invoker
{
public:
    virtual ~Invoker();
    virtual void invoke(Message& message) = 0;
};

} // namespace rpc
