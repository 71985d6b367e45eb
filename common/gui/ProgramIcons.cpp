#include "common/gui/ProgramIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in a static library: its resources are registered by hand, once.
static void RegisterIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace quillbox::gui {

QIcon SvgIcon(const QString& resourcePath) {
    static const bool registered = (RegisterIconResources(), true);
    (void)registered;
    // Rendered here, so the icon needs no image plugin at run time.
    QSvgRenderer renderer(resourcePath);
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ServerIcon() {
    return SvgIcon(":/quillbox/icons/QuillboxServer.svg");
}

QIcon ClientIcon() {
    return SvgIcon(":/quillbox/icons/QuillboxClient.svg");
}

}  // namespace quillbox::gui
