#pragma once

#include <QStringList>

namespace dev {

// devservice publish --db FILE --new-ver V [--message TEXT] FILE=DEST...: makes the files the release the
// update manifest lists (replacing the previous one) and has the service report V as the client version.
// Exit status: 0 done, 1 a file or the store failed, 2 usage.
int publishMain(const QStringList& arguments);

} // namespace dev
