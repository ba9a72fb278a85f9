#pragma once

class QApplication;

namespace kivo {

// What every window of a program shares, set once after the application object exists: the font with the
// Chinese glyphs, "*" as the password character, and Qt's own Chinese texts for the standard dialogs and
// buttons (file dialogs, colour and font pickers, context menus). True when the Chinese texts were found.
bool prepareApplicationLook(QApplication& app);

} // namespace kivo
