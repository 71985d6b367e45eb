// The programs' icons, drawn from the SVG files of this folder at every size a desktop asks for.
// GUI thread only (after the application object exists).
#pragma once

#include <QIcon>

namespace quillbox::gui {

QIcon ServerIcon();
QIcon ClientIcon();
// Any SVG file of the resources (":/quillbox/icons/NAME.svg").
QIcon SvgIcon(const QString& resourcePath);

}  // namespace quillbox::gui
