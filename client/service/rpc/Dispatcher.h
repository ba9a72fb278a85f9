#pragma once

#include "Message.h"
#include "Proxy.h"

#include <QByteArray>
#include <map>
#include <memory>
#include <utility>

namespace rpc {

// Server side of an endpoint: reads a request, finds the interface by library and interface name, lets its
// invoker call the implementation and returns the reply, or the exception as a reply. Never throws for bad
// input. Services are added before the first request; Dispatch may then run on several threads at once.
class Dispatcher
{
public:
    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // The endpoint's encryption as the client sees it: requests arrive under the send key, replies leave
    // under the receive key.
    void setEncryption(const Encryption& encryption) { m_encryption = encryption; }
    const Encryption& encryption() const { return m_encryption; }
    void setPackOptions(const rpc::PackOptions& options) { m_options = options; }
    // Largest request body accepted after decryption and inflation (a small compressed request could
    // otherwise inflate to the protocol's limit).
    void setMaxBodySize(qsizetype bytes) { m_maxBodySize = bytes; }
    // A compressed request may announce at most this many times its compressed size (0: no ratio cap).
    void setMaxInflateRatio(int ratio) { m_maxInflateRatio = ratio; }
    // The largest body of each call, within the endpoint's: a compressed request for a call that may not be
    // large is refused after its first inflated piece, not after it has inflated whole.
    void setCallBodyLimit(rpc::CallBodyLimit limit) { m_callLimit = std::move(limit); }

    void addService(const QByteArray& library, const QByteArray& interfaceName, std::shared_ptr<Invoker> invoker);

    // An empty result means not even an exception reply could be built (an unusable key).
    QByteArray dispatch(const QByteArray& request) const noexcept;

private:
    Encryption m_encryption;
    rpc::PackOptions m_options;
    qsizetype m_maxBodySize = rpc::MaxBodySize;
    int m_maxInflateRatio = 0;
    rpc::CallBodyLimit m_callLimit;
    std::map<std::pair<QByteArray, QByteArray>, std::shared_ptr<Invoker>> m_services;
};

} // namespace rpc
