#pragma once

#include <QString>
#include <QStringList>

// The server's refusal codes (CommandResult.StrTag) and the messages the user sees for them.

// The message of a code, compared without regard to case; an unknown code comes back unchanged.
QString errorMessage(const QString& code);

namespace kivo {

// The whole table as "code=message" lines in the order of the table.
QStringList errorMessageLines();

} // namespace kivo
