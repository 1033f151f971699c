#pragma once
// The window's help: a short Czech guide and what the program is, with the licences of
// the libraries it uses.

class QMenuBar;
class QWidget;

namespace zd {

// The menu "Nápověda" at the end of the menu bar: the guide (F1) and "O aplikaci".
void addHelpMenu(QMenuBar* menuBar, QWidget* window);

// The guide in a window of its own beside the main window (one at a time).
void showGuide(QWidget* window);

// The program's version, what it does and the libraries' licences.
void showAbout(QWidget* window);

}  // namespace zd
