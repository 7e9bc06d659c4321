#pragma once

class QApplication;

// Everything the program sets before its window appears: the title that
// captions every error box, the icon, German for Qt's own dialogs whatever the system's
// language, and the fonts of the layout or, where they are missing, sans-serif
// fonts of the same pixel height.
void PrepareApplication(QApplication& application);
