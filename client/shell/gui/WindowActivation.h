#pragma once

class QWidget;

// Restores the window and brings it to the front, and with it the dialog it shows (the one a second start
// of the program should find in front).
void bringApplicationToFront(QWidget* window);
