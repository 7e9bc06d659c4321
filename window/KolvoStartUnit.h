#pragma once

#include <optional>
#include <vector>

class QApplication;
class QSize;
class QString;

// Everything the program sets before its window appears: the title that
// captions every error box, the icon, German for Qt's own dialogs whatever the system's
// language, and the fonts of the layout or, where they are missing, sans-serif
// fonts of the same pixel height.
void PrepareApplication(QApplication& application);

// Qt takes its scale factor once, when the application object is made. When
// a window of `size`, with a caption and frame, would not fit the screen's
// free area at the factor the user or the screen asks for, this is the value
// for QT_SCALE_FACTOR at which it fits at the largest of Windows's steps of
// 25 % (1.25, 1.5, 1.75 ...) that it fits at; otherwise 0. The window never
// gets smaller than its layout's pixels.
double ScaleThatFits(const QSize& size);

// Whether this program is the one started again at a smaller scale
// (StartAgainAtScale), which never starts itself once more, whatever it finds.
bool StartedAgain();

// Starts the program again with `arguments`, as it was started (its name
// first), at the scale factor `scale`, since Qt allows one application object
// to a process: on POSIX systems the process becomes the new one; on Windows
// the new one runs, and the exit code to end with is returned: the new one's,
// also when it crashed, which a box then says first, since this one would
// otherwise vanish without a word. Nothing when it cannot be started, and the
// program goes on as it is.
std::optional<int> StartAgainAtScale(double scale, const std::vector<char*>& arguments);

// The first of `family` and its substitutes that is installed, spelt as the
// font database spells it, or `family` when none is. Qt finds the same, but
// for a family that is not installed it first asks the system's font
// configuration what could stand in for it, which costs the window's start
// several milliseconds for every size of such a family.
QString InstalledFamily(const QString& family);
