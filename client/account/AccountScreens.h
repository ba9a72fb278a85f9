#pragma once

struct MainFrameFactories;
struct ScreenServices;

// Plugs the account screens into the commands that open them: registration into the login dialog and the
// main window (through the services), the statement, the order history, the password change and the user
// information into the main window's frames.
void plugAccountScreens(ScreenServices& services);
void plugAccountFrames(ScreenServices& services, MainFrameFactories& frames);
