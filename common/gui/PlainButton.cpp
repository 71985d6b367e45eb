#include "common/gui/PlainButton.h"

namespace quillbox::gui {

QPushButton* PlainButton(const QString& text, const QString& id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

}  // namespace quillbox::gui
