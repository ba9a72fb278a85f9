/*
 * Gives the signer interface its virtual destructor outside the header.
 */
#include "CertSigner.h"

ICertSigner::~ICertSigner() = default;
