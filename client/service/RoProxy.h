#pragma once

#include "RoChannel.h"
#include "RoMessage.h"

// Base of the generated-style proxies: one request per call over the composition's message and channel.
class RoProxy
{
protected:
    RoProxy(RoMessage* message, RoTransportChannel* channel, const char* library, const char* interfaceName);
    ~RoProxy();

    // Starts the request of an operation; the caller then writes the in parameters.
    RoMessage& beginCall(const char* operation);
    // Sends the request and reads the reply's envelope; the caller then reads "Result" and out parameters.
    void dispatch();

    RoMessage* m_message;
    RoTransportChannel* m_channel;
    QByteArray m_library;
    QByteArray m_interface;
};

// Server side of one interface: reads the parameters of the message's operation, calls the implementation
// and writes the reply into the same message.
class RoInvoker
{
public:
    virtual ~RoInvoker();
    virtual void Invoke(RoMessage& message) = 0;
};
