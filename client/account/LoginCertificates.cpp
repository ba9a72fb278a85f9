/*
 * Gives the certificate interface its out-of-line destructor and an empty default proof.
 */
#include "LoginCertificates.h"

ILoginCertificates::~ILoginCertificates() = default;

QString ILoginCertificates::loginCertData(const QString&)
{
    return {};
}
