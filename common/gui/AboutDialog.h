// The about box of a program: its icon, one line of text and "OK". GUI thread only.
#pragma once

#include <QDialog>

namespace quillbox::gui {

class AboutDialog : public QDialog {
    Q_OBJECT

  public:
    // caption: "About QuillboxServer"; text: "Quillbox - Server, Version 1.0.0", the version
    // --version prints.
    AboutDialog(const QString& caption, const QIcon& icon, const QString& text,
                QWidget* parent = nullptr);
};

}  // namespace quillbox::gui
