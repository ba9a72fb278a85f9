#include "LoginCertificates.h"

ILoginCertificates::~ILoginCertificates() = default;

QString ILoginCertificates::LoginCertData(const QString&)
{
    return {};
}
