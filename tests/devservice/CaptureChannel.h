#pragma once

// A channel that keeps the request bytes a proxy would send, and sends nothing: a test or a bench sends them itself,
// cut, held or repeated.

#include "Channel.h"

#include <QByteArray>
#include <QString>

namespace devtest {

class CaptureChannel final : public rpc::Channel
{
public:
    QByteArray request;

protected:
    QByteArray post(const QByteArray& r) override
    {
        request = r;
        throw rpc::TransportError(QStringLiteral("captured"));
    }
};

} // namespace devtest
