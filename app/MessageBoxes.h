#pragma once
// The window's message boxes: a question with two answers and a warning whose library
// details go under "Podrobnosti".

#include <QString>

class QWidget;

namespace zd {

// A question with two answers, titled with the application title; true for the first.
bool askYesNo(QWidget* parent, const char* name, const QString& text, const QString& yes,
              const QString& no, bool yesIsDefault);

// A warning with one button. Paragraphs a library wrote in English go to the box's
// details, so that the main text stays Czech.
void showWarning(QWidget* parent, const QString& text);

}  // namespace zd
