// A push button named by its control id that Return in a field never presses: Return stays with
// the dialog's default button, so it cannot start what the user did not choose. GUI thread only.
#pragma once

#include <QPushButton>
#include <QString>

namespace quillbox::gui {

QPushButton* PlainButton(const QString& text, const QString& id, QWidget* parent);

}  // namespace quillbox::gui
