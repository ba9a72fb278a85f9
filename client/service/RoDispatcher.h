#pragma once

#include "RoMessage.h"
#include "RoProxy.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <utility>

// Server side of an endpoint: reads a request, finds the interface by library and interface name, lets its
// invoker call the implementation and returns the reply, or the exception as a reply. Never throws for bad
// input. Services are added before the first request; Dispatch may then run on several threads at once.
class RoDispatcher
{
public:
    RoDispatcher();
    ~RoDispatcher();
    RoDispatcher(const RoDispatcher&) = delete;
    RoDispatcher& operator=(const RoDispatcher&) = delete;

    // The endpoint's encryption as the client sees it: requests arrive under the send key, replies leave
    // under the receive key.
    void SetEncryption(const RoEncryption& encryption) { m_encryption = encryption; }
    const RoEncryption& Encryption() const { return m_encryption; }
    void SetPackOptions(const ro::PackOptions& options) { m_options = options; }
    // Largest request body accepted after decryption and inflation (a small compressed request could
    // otherwise inflate to the protocol's limit).
    void SetMaxBodySize(qsizetype bytes) { m_maxBodySize = bytes; }

    void AddService(const QByteArray& library, const QByteArray& interfaceName, std::shared_ptr<RoInvoker> invoker);

    // An empty result means not even an exception reply could be built (an unusable key).
    QByteArray Dispatch(const QByteArray& request) const noexcept;

private:
    RoEncryption m_encryption;
    ro::PackOptions m_options;
    qsizetype m_maxBodySize = ro::MaxBodySize;
    std::map<std::pair<QByteArray, QByteArray>, std::shared_ptr<RoInvoker>> m_services;
};
