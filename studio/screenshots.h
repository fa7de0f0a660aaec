// --screenshots: a PNG of the studio's window and of every property page,
// for the documentation.
#pragma once
#include <QString>

namespace studio {

class StudioWindow;
class QtWindows;

// Writes studio.png, <effect>.png for each effect's page and about.png into
// `folder` (made when missing); false, with the reason on standard error,
// when one cannot be written.
bool WriteScreenshots(StudioWindow& window, const QtWindows& windows, const QString& folder);

}  // namespace studio
