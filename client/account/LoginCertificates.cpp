#include "LoginCertificates.h"

ILoginCertificates::~ILoginCertificates() = default;
