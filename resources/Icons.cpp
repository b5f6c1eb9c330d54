/*
 * Builds an icon from the program image; the About id adds a second size.
 */
#include "Resources.h"

QIcon loadIcon(ResourceId id) {
    QIcon icon(kProgramIcon);
    if (id == kAboutIcon) icon.addFile(":/icons/vemo16.xpm", QSize(16, 16));
    return icon;
}
